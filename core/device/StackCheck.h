#pragma once

// A library built with the C calling convention (cdecl) where the contract says __stdcall does
// not take its arguments off the stack: on 32-bit Windows each call with arguments leaves the
// caller's stack pointer that many bytes off. Everywhere else the two conventions are one, and
// nothing is measured.
//
// A call through Call is made by a small thunk that keeps the stack pointer from before the
// arguments, compares it after the call, and puts it back: the caller goes on unharmed, and the
// difference is kept for the calling thread until TakeOffBytes.

#include "pelox.h"

#include <cstdint>
#include <type_traits>

namespace StackCheck {

// How many bytes the last call through Call on this thread (since the last take) left the stack
// pointer off; 0: none was.
int32_t TakeOffBytes();

namespace Detail {
void KeepOffBytes(int32_t bytes);
#if defined(_WIN32) && defined(__i386__)
// fn(words...) with `bytes` bytes of arguments copied from words; returns eax.
extern "C" uint32_t PeloxStackCheck_Call(const void *fn, const uint32_t *words, uint32_t bytes,
                                         int32_t *offBytes);

template<typename T> uint32_t word(T value)
{
    static_assert(sizeof(T) == 4, "each argument of the contract is 4 bytes on 32-bit Windows");
    if constexpr (std::is_pointer_v<T>)
        return uint32_t(reinterpret_cast<uintptr_t>(value));
    else
        return uint32_t(value);
}
#endif
} // namespace Detail

template<typename R, typename... A, typename... B> R Call(R(PELOX_CALL *fn)(A...), B... args)
{
    static_assert(sizeof...(A) == sizeof...(B), "one value per argument");
#if defined(_WIN32) && defined(__i386__)
    const uint32_t words[sizeof...(A) + 1] = {Detail::word(A(args))..., 0};
    int32_t off = 0;
    const uint32_t result = Detail::PeloxStackCheck_Call(reinterpret_cast<const void *>(fn), words,
                                                         uint32_t(4 * sizeof...(A)), &off);
    if (off != 0)
        Detail::KeepOffBytes(off);
    return R(result);
#else
    return fn(args...);
#endif
}

} // namespace StackCheck
