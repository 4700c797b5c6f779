#pragma once

// Writes frames as an ILDA image file (format 5: 2D, true colour), every multi-byte field
// big-endian. One section per frame: a 32-byte header, then 8 bytes per point. Each frame goes
// to the file as one write as soon as it is given, so that after a crash every frame written so
// far is whole; the total-frames field of every header and the closing header (0 records) follow
// when the file is finished. ILDA counts frames in 16 bits: after 65535 frames the recording goes
// on in FILE-2.ild, FILE-3.ild, ..., each with its own numbering and closing header.
//
// The first write that fails ends the recording: the file keeps the frames written whole before
// it, with their totals and the closing header where they can still be written, and takes
// nothing more; failure() says why.

#include "RecordFile.h"
#include "SystemError.h"
#include "pelox.h"

#include <cstdint>
#include <string>
#include <vector>

class IldaWriter
{
public:
    static constexpr uint32_t MaxFramesPerFile = 65535;

    IldaWriter() = default;
    ~IldaWriter();
    IldaWriter(const IldaWriter &) = delete;
    IldaWriter &operator=(const IldaWriter &) = delete;

    // Creates the first file (path as given, normally ending in .ild) and then removes the
    // parts FILE-2.ild, FILE-3.ild, ... that an older recording of that name left (from 2 on, up
    // to the first number missing), so that they cannot read as part of this one. False and a
    // German message in *error when the file cannot be written, is no regular file, is held by
    // another recording, or an old part cannot be removed, found before any file changes (only
    // another program's change meanwhile can make a removal fail later). firstOffset > 0 puts the
    // first frame that far into the file, after a hole (for tests). open() is reserve(), hold(),
    // begin() and removeOldParts().
    bool open(const std::string &path, std::string *error, int64_t firstOffset = 0);

    // The steps of open(), for a recorder that opens a file of its own beside it first.
    // reserve(): the first file open for writing and unchanged (made if not there), and every
    // old part found removable; hold(): the first file held against a second recording (refused
    // it leaves everything as it was); abandon() then leaves everything as it was, begin()
    // empties the file, and once the recording is under way removeOldParts() removes the old
    // parts. Each later part is held from its start to its end.
    bool reserve(const std::string &path, std::string *error);
    bool hold(std::string *error);
    void abandon();
    bool begin(std::string *error, int64_t firstOffset = 0);
    bool removeOldParts(std::string *error);
    // The old parts removeOldParts() removed, as their paths read.
    const std::vector<std::string> &removedParts() const { return removed; }
    // The first file's RecordFile while it is open, to compare it with another.
    const RecordFile &firstFile() const { return file; }

    struct Place
    {
        int file = 0; // 1 for the path given, 2 for FILE-2.ild, ...
        uint32_t frame = 0; // the frame's number in its file, from 0
    };
    // Appends one frame of card `card`; false when the recording has ended (failure() says why).
    bool write(int card, const FramePoint *points, int32_t count, Place *place);

    // Finishes the current file: the totals in every header, then the closing header; false
    // when that failed.
    bool finish();

    const RecordFailure &failure() const { return failed; }

    // The path of file n of a recording: n = 1 is the path itself, n > 1 inserts "-n".
    static std::string PathOf(const std::string &path, int n);
    // The path without the extension of its file name ("rec.ild" gives "rec").
    static std::string StemOf(const std::string &path);
    // "Aufnahme nicht möglich: <path> lässt sich nicht schreiben (<reason>)" for a file that
    // cannot be opened for writing (errno as given).
    static std::string CannotWrite(const std::string &path, SystemError::Code code);

private:
    std::vector<std::string> oldParts() const;
    bool openFile(int n, int64_t firstOffset);
    bool finishFile();
    bool fail();

    std::string basePath;
    RecordFile file;
    int fileNumber = 0;
    std::vector<int64_t> headerOffsets; // of each frame in the current file
    std::vector<uint8_t> section; // one frame's bytes, reused
    std::vector<std::string> removed;
    RecordFailure failed;
};
