#pragma once

// sim/protocol on Windows: the block is a file in the user's local application data, mapped by
// every process that uses it, "%LOCALAPPDATA%\Pelox Ausgabe\pelox-sim-v<Version>.block" unless
// PELOX_SIM_SHM names another file ("off": none). The folder is the user's own, so the block is
// too. Names travel as UTF-8 and are widened for the system.
//
// The card locks are byte-range locks (LockFileEx) on the library's one handle of the file: byte
// n exclusive for card n, byte 0 shared by every process using the block. Windows drops them when
// the handle is closed or the process ends in any way (TerminateProcess included), and any
// thread may drop them. There is no way to look at a lock without taking one: a reader tries one
// through its own handle, for a moment, and gives it back at once.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace PeloxShm {

inline std::wstring Widen(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

inline std::string Narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string narrow(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), size, nullptr,
                            nullptr);
    return narrow;
}

// The variable's value as UTF-8; empty when it is unset.
inline std::string Environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return Narrow(value);
}

// The system's message for an error code, on one line.
inline std::string ErrorText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty()
           && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
               || message.back() == L'.'))
        message.pop_back();
    return Narrow(message) + " (" + std::to_string(error) + ")";
}

// The folder the default block lives in; empty when the system names no local application data.
inline std::string DefaultFolder()
{
    const std::string local = Environment(L"LOCALAPPDATA");
    return local.empty() ? std::string() : local + "\\Pelox Ausgabe";
}

enum class Lock { Shared, Exclusive, None };

// Takes, changes or drops (Lock::None) this handle's lock on byte `at` without waiting; false
// when another handle holds one in the way. A shared lock becomes exclusive by dropping it
// first: Windows keeps both kinds side by side on one handle.
inline bool LockByte(HANDLE file, int64_t at, Lock type)
{
    OVERLAPPED where = {};
    where.Offset = DWORD(uint64_t(at) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(uint64_t(at) >> 32);
    if (type == Lock::None)
        return UnlockFileEx(file, 0, 1, 0, &where) != 0;
    const DWORD flags
        = LOCKFILE_FAIL_IMMEDIATELY | (type == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(file, flags, 0, 1, 0, &where) != 0;
}

// True when another handle holds a lock on byte `at`: on byte 0 any user's shared lock, seen by
// an exclusive try; on a card's byte its owner's exclusive lock, seen by a shared try.
inline bool IsLocked(HANDLE file, int64_t at)
{
    const Lock kind = at == 0 ? Lock::Exclusive : Lock::Shared;
    if (!LockByte(file, at, kind))
        return true;
    LockByte(file, at, Lock::None);
    return false;
}

} // namespace PeloxShm
