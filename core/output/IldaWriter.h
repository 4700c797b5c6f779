#pragma once

// Writes frames as an ILDA image file (format 5: 2D, true colour), every multi-byte field
// big-endian. One section per frame: a 32-byte header, then 8 bytes per point. Each frame goes
// to the file as one write as soon as it is given, so that after a crash every frame written so
// far is whole; the total-frames field of every header and the closing header (0 records) follow
// when the file is finished. ILDA counts frames in 16 bits: after 65535 frames the recording goes
// on in FILE-2.ild, FILE-3.ild, ..., each with its own numbering and closing header.

#include "pelox.h"

#include <cstdint>
#include <cstdio>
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

    // Creates the first file (path as given, normally ending in .ild); false and a German
    // message in *error when it cannot be written.
    bool open(const std::string &path, std::string *error);

    struct Place
    {
        int file = 0; // 1 for the path given, 2 for FILE-2.ild, ...
        uint32_t frame = 0; // the frame's number in its file, from 0
    };
    // Appends one frame of card `card`; false when the file could not be written (the recording
    // has then ended, and *error says why).
    bool write(int card, const FramePoint *points, int32_t count, Place *place, std::string *error);

    // Finishes the current file: the totals in every header, then the closing header.
    void finish();

    // The path of file n of a recording: n = 1 is the path itself, n > 1 inserts "-n".
    static std::string PathOf(const std::string &path, int n);
    // The path without the extension of its file name ("rec.ild" gives "rec").
    static std::string StemOf(const std::string &path);

private:
    bool openFile(int n, std::string *error);
    void finishFile();

    std::string basePath;
    std::FILE *file = nullptr;
    int fileNumber = 0;
    std::vector<uint32_t> headerOffsets; // of each frame in the current file
    uint32_t offset = 0; // bytes written to the current file
    std::vector<uint8_t> section; // one frame's bytes, reused
};
