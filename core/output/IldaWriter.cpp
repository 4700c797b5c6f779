#include "IldaWriter.h"

#include "SystemError.h"
#include "Utf8File.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t HeaderBytes = 32;
constexpr size_t RecordBytes = 8;
constexpr size_t TotalFramesAt = 28; // offset of the total-frames field in a header
constexpr uint8_t LastPoint = 0x80;
constexpr uint8_t Blanked = 0x40;

void put16(uint8_t *at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value & 0xFF);
}

// A header of `records` points: "ILDA", 3 reserved bytes, format 5, frame and company name,
// point count, frame number, total frames (written when the file is finished), projector.
void putHeader(uint8_t *h, int card, uint16_t records, uint16_t frameNumber)
{
    std::memset(h, 0, HeaderBytes);
    std::memcpy(h, "ILDA", 4);
    h[7] = 5;
    const std::string name = card > 0 ? "Karte " + std::to_string(card) : std::string();
    std::memcpy(h + 8, name.data(), std::min<size_t>(name.size(), 8));
    std::memcpy(h + 16, "Pelox", 5);
    put16(h + 24, records);
    put16(h + 26, frameNumber);
    h[30] = uint8_t(card);
}

// The card's 0..65535 as ILDA's signed coordinate: minus 32768, so the centre 32767 becomes -1.
uint16_t ildaCoordinate(uint16_t deviceValue)
{
    return uint16_t(deviceValue ^ 0x8000u);
}

} // namespace

IldaWriter::~IldaWriter()
{
    finish();
}

std::string IldaWriter::StemOf(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    const bool hasExtension
        = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return path.substr(0, hasExtension ? dot : path.size());
}

std::string IldaWriter::PathOf(const std::string &path, int n)
{
    if (n <= 1)
        return path;
    const std::string stem = StemOf(path);
    return stem + "-" + std::to_string(n) + path.substr(stem.size());
}

bool IldaWriter::open(const std::string &path, std::string *error, int64_t firstOffset)
{
    if (!reserve(path, error) || !hold(error))
        return false;
    if (!begin(error, firstOffset))
        return false;
    return removeOldParts(error);
}

std::string IldaWriter::CannotWrite(const std::string &path, SystemError::Code code)
{
    if (SystemError::IsLinkToNothing(code))
        return "Aufnahme nicht möglich: " + path + " ist eine Verknüpfung auf keine Datei";
    return "Aufnahme nicht möglich: " + path + " lässt sich nicht schreiben ("
        + SystemError::Text(code, path) + ")";
}

bool IldaWriter::reserve(const std::string &path, std::string *error)
{
    basePath = path;
    failed = {};
    removed.clear();
    fileNumber = 1;
    headerOffsets.clear();
    if (!file.reserve(path)) {
        *error = file.startProblem();
        return false;
    }
    for (const std::string &part : oldParts()) {
        // A part another recording writes now (one under that very name) is no old part.
        int64_t holder = 0;
        if (RecordFile::HeldByAnother(part, &holder)) {
            file.abandon();
            *error = "Aufnahme nicht möglich: " + RecordFile::HeldText(part, holder);
            return false;
        }
        const SystemError::Code problem = RecordFile::RemovalProblem(part);
        if (problem != 0) {
            file.abandon();
            *error = "Aufnahme nicht möglich: " + part
                + " einer älteren Aufnahme lässt sich nicht entfernen ("
                + SystemError::Text(problem, part) + ")";
            return false;
        }
    }
    return true;
}

bool IldaWriter::hold(std::string *error)
{
    if (file.hold())
        return true;
    *error = file.startProblem();
    file.abandon();
    return false;
}

void IldaWriter::abandon()
{
    file.abandon();
}

bool IldaWriter::begin(std::string *error, int64_t firstOffset)
{
    if (!file.begin(firstOffset)) {
        failed = file.failure();
        *error = CannotWrite(basePath, file.errorNumber());
        return false;
    }
    return true;
}

// A recording writes its parts without gaps, so the series ends at the first number missing.
std::vector<std::string> IldaWriter::oldParts() const
{
    std::vector<std::string> parts;
    for (int n = 2;; ++n) {
        const std::string part = PathOf(basePath, n);
        std::error_code error;
        const auto status = std::filesystem::symlink_status(std::filesystem::u8path(part), error);
        if (error || !std::filesystem::exists(status))
            return parts;
        parts.push_back(part);
    }
}

bool IldaWriter::removeOldParts(std::string *error)
{
    removed.clear();
    for (const std::string &part : oldParts()) {
        const SystemError::Code failure = Utf8File::Remove(part);
        if (failure == 0 || SystemError::IsNotFound(failure)) {
            if (failure == 0)
                removed.push_back(part);
            continue;
        }
        *error = "Aufnahme nicht möglich: " + part
            + " einer älteren Aufnahme lässt sich nicht entfernen ("
            + SystemError::Text(failure, part) + ")";
        return false;
    }
    return true;
}

bool IldaWriter::openFile(int n, int64_t firstOffset)
{
    fileNumber = n;
    headerOffsets.clear();
    if (!file.create(PathOf(basePath, n), firstOffset)) {
        failed = file.failure();
        return false;
    }
    return true;
}

bool IldaWriter::write(int card, const FramePoint *points, int32_t count, Place *place)
{
    if (failed.happened() || !file.isOpen())
        return false;
    if (headerOffsets.size() == MaxFramesPerFile && !(finishFile() && openFile(fileNumber + 1, 0)))
        return false;
    const auto records = uint16_t(count < 0 ? 0 : count > 65535 ? 65535 : count);
    section.resize(HeaderBytes + RecordBytes * records);
    putHeader(section.data(), card, records, uint16_t(headerOffsets.size()));
    for (uint16_t i = 0; i < records; ++i) {
        const FramePoint &p = points[i];
        uint8_t *r = section.data() + HeaderBytes + RecordBytes * i;
        put16(r, ildaCoordinate(p.x));
        put16(r + 2, ildaCoordinate(p.y));
        r[4] = uint8_t((i + 1 == records ? LastPoint : 0) | ((p.r | p.g | p.b) == 0 ? Blanked : 0));
        r[5] = uint8_t(p.b >> 8);
        r[6] = uint8_t(p.g >> 8);
        r[7] = uint8_t(p.r >> 8);
    }
    // One write per frame, handed to the system at once: a crash loses no whole frame.
    const int64_t at = file.size();
    if (!file.append(section.data(), section.size()))
        return fail();
    place->file = fileNumber;
    place->frame = uint32_t(headerOffsets.size());
    headerOffsets.push_back(at);
    return true;
}

bool IldaWriter::finish()
{
    return file.isOpen() ? finishFile() : !failed.happened();
}

// The totals and the closing header, each write checked. After a failure they are still tried,
// so that the frames written whole read as a finished file where the medium still takes them.
bool IldaWriter::finishFile()
{
    uint8_t total[2];
    put16(total, uint16_t(headerOffsets.size()));
    bool written = true;
    for (int64_t at : headerOffsets)
        written = written && file.patch(at + int64_t(TotalFramesAt), total, 2);
    uint8_t end[HeaderBytes];
    putHeader(end, 0, 0, uint16_t(headerOffsets.size()));
    put16(end + TotalFramesAt, uint16_t(headerOffsets.size()));
    written = written && file.append(end, HeaderBytes);
    written = file.close() && written;
    if (!written && !failed.happened())
        failed = file.failure();
    return written;
}

// The first failure ends the recording; the current file is finished as far as it can be.
bool IldaWriter::fail()
{
    failed = file.failure();
    finishFile();
    return false;
}
