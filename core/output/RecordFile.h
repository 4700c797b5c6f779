#pragma once

// One file of a recording: appended to at its end and patched in place, with 64-bit offsets on
// every platform (a recording passes 2 and 4 GiB). The stream is unbuffered, so that an append
// that fails can be cut back to the bytes before it and the file holds whole records only.
// Every write, seek and close is checked; the first failure is kept and said as
// "Aufnahme beendet: <reason> (<path>)".

#include <cstdint>
#include <cstdio>
#include <string>

// Why a recording ended early: the status line's text and the system's own words for it.
struct RecordFailure
{
    std::string text; // "Aufnahme beendet: Datenträger voll (aufnahme.ild)"
    std::string system; // the system's message for the error

    bool happened() const { return !text.empty(); }
};

class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile(); // closes without a check: close() first to see a failure
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Creates the file, or empties it. startOffset > 0 leaves a hole of that many bytes before
    // the first append (a sparse file): tests cross large offsets without writing them.
    bool create(const std::string &path, int64_t startOffset = 0);

    // The two steps of create(), for a start that must change no file until every file it
    // writes is open: reserve() opens the file for writing and leaves it as it is (a file not
    // there is made new, never through a link); begin() then empties it. abandon() instead
    // closes it and removes it again if reserve() made it.
    bool reserve(const std::string &path);
    bool begin(int64_t startOffset = 0);
    void abandon();
    // True when both are open on one file, whatever names or links led to it.
    bool sameFileAs(const RecordFile &other) const;

    // 0 when the file at path could be removed now (the system allowing it), else the errno
    // of why not; ENOENT when there is none.
    static int RemovalProblem(const std::string &path);
    // Appends all the bytes or none of them.
    bool append(const void *data, size_t bytes);
    // Overwrites bytes that are already in the file.
    bool patch(int64_t at, const void *data, size_t bytes);
    bool close();

    bool isOpen() const { return file != nullptr; }
    int64_t size() const { return end; }
    int errorNumber() const { return error; } // errno of the first failure, 0 while none
    RecordFailure failure() const;

    // The short German reason for a write's errno: "Datenträger voll" for ENOSPC, ...
    static std::string ReasonOf(int errorNumber);
    // A file size limit must end the recording, never the program: where the system raises a
    // signal for it (SIGXFSZ), the signal is ignored, and the write fails with EFBIG instead.
    static void IgnoreFileSizeSignal();

private:
    bool fail();
    bool seekToEnd();

    // The platform's 64-bit seek and truncation (RecordFile_posix.cpp, RecordFile_win.cpp).
    static bool SeekTo(std::FILE *file, int64_t offset);
    static bool CutTo(std::FILE *file, int64_t size);
    // Opens path for writing without changing it; a name not there is made new (*made true),
    // never through a link. nullptr and errno set when it cannot be.
    static std::FILE *OpenUnchanged(const std::string &path, bool *made);
    // Whether file is a regular file, which a new recording empties (a device is written as is).
    static bool IsRegular(std::FILE *file);
    // The file's own identity: its device (volume) and its number there.
    struct Identity
    {
        uint64_t volume = 0, number = 0;
        bool known = false;
    };
    static Identity IdentityOf(std::FILE *file);

    std::FILE *file = nullptr;
    std::string name;
    bool made = false; // reserve() made the file
    int64_t end = 0; // bytes in the file, every one of them part of a whole append
    bool atEnd = true; // the stream's position is at `end`
    bool whole = true; // false once a failed append could not be cut back: no more appends
    int error = 0;
};
