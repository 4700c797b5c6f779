#pragma once

// One file of a recording: appended to at its end and patched in place, with 64-bit offsets on
// every platform (a recording passes 2 and 4 GiB). The stream is unbuffered, so that an append
// that fails can be cut back to the bytes before it and the file holds whole records only.
// Every write, seek and close is checked; the first failure is kept and said as
// "Aufnahme beendet: <reason> (<path>)". Only a regular file, or a name not there yet, is recorded
// into, and it is held with an exclusive lock while open: a second recording onto it is refused.

#include "SystemError.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Why a recording ended early: the status line's text and the system's own words for it.
struct RecordFailure
{
    std::string text; // "Aufnahme beendet: Datenträger voll (aufnahme.ild)"
    std::string system; // the system's message for the error, in the user's language

    bool happened() const { return !text.empty(); }
};

class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile(); // closes without a check: close() first to see a failure
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    // Why a file is not recorded into, beyond the system's error for it.
    enum class Refusal {
        None,
        Pipe, // a FIFO: its open would wait for a reader
        Device,
        Socket,
        Held, // another recording holds it (its lock)
    };

    // Creates the file, or empties it, and holds it. startOffset > 0 leaves a hole of that many
    // bytes before the first append (a sparse file): tests cross large offsets without writing
    // them.
    bool create(const std::string &path, int64_t startOffset = 0);

    // The steps of create(), for a start that must change no file until every file it writes
    // is open and held: reserve() opens the file for writing and leaves it as it is (a file not
    // there is made new, never through a link; a FIFO, device or socket is refused, never waited
    // on); hold() takes its exclusive lock, kept until it is closed; begin() then empties it.
    // abandon() instead closes it and removes it again if reserve() made it.
    bool reserve(const std::string &path);
    bool hold();
    bool begin(int64_t startOffset = 0);
    void abandon();
    // What stands in the way after a reserve() or hold() that failed, in German:
    // "Aufnahme nicht möglich: aufnahme.ild wird schon aufgezeichnet (Prozess 4711)".
    std::string startProblem() const;
    // True when both are open on one file, whatever names or links led to it.
    bool sameFileAs(const RecordFile &other) const;

    // Whether another recording holds the file at path now (its lock); *holder: its process, 0
    // when not known. A name that is no regular file is held by none.
    static bool HeldByAnother(const std::string &path, int64_t *holder);
    // "aufnahme.ild wird schon aufgezeichnet (Prozess 4711)", the process left out when 0.
    static std::string HeldText(const std::string &path, int64_t holder);

    // 0 when the file at path could be removed now (the system allowing it), else the system's
    // error of why not (SystemError::IsNotFound when there is none).
    static SystemError::Code RemovalProblem(const std::string &path);
    // Appends all the bytes or none of them.
    bool append(const void *data, size_t bytes);
    // Overwrites bytes that are already in the file.
    bool patch(int64_t at, const void *data, size_t bytes);
    bool close();

    bool isOpen() const { return file != nullptr; }
    int64_t size() const { return end; }
    // The system's code of the first failure (SystemError), 0 while none.
    SystemError::Code errorNumber() const { return error; }
    RecordFailure failure() const;

    // The short German reason for a write's error: "Datenträger voll" for a full drive, ...
    static std::string ReasonOf(SystemError::Code code);
    // A file size limit must end the recording, never the program: where the system raises a
    // signal for it (SIGXFSZ), the signal is ignored, and the write fails with EFBIG instead.
    static void IgnoreFileSizeSignal();

private:
    bool fail();
    bool seekToEnd();

    // The platform's write, 64-bit seek and truncation (RecordFile_posix.cpp,
    // RecordFile_win.cpp). A write that the system takes only in part goes on with the rest, so
    // that a full drive is said by the system's error for it.
    static bool WriteAll(std::FILE *file, const void *data, size_t bytes);
    static bool SeekTo(std::FILE *file, int64_t offset);
    static bool CutTo(std::FILE *file, int64_t size);
    // Opens path for writing without changing it; a name not there is made new (*made true),
    // never through a link. nullptr and the system's error set when it cannot be; nullptr and
    // *refusal set for a name that is no regular file, which is never waited on.
    static std::FILE *OpenUnchanged(const std::string &path, bool *made, Refusal *refusal);
    // Takes the file's exclusive lock without waiting; false when another holds it (*holder:
    // its process, 0 when not known). *mark: what the platform keeps beside the lock while it
    // is held, for Release().
    static bool Lock(std::FILE *file, std::uintptr_t *mark, int64_t *holder);
    static void Release(std::uintptr_t *mark);
    std::string refusalText() const;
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
    Refusal refused = Refusal::None;
    int64_t holderProcess = 0; // after a hold() refused: the holder's process, 0 when not known
    std::uintptr_t mark = 0; // Lock()'s, while the file is held
    int64_t end = 0; // bytes in the file, every one of them part of a whole append
    bool atEnd = true; // the stream's position is at `end`
    bool whole = true; // false once a failed append could not be cut back: no more appends
    SystemError::Code error = 0;
};
