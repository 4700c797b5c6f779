#include "RecordFile.h"

#include "Utf8File.h"

#include <cerrno>
#include <cstring>

RecordFile::~RecordFile()
{
    if (file)
        std::fclose(file);
}

bool RecordFile::create(const std::string &path, int64_t startOffset)
{
    return reserve(path) && begin(startOffset);
}

bool RecordFile::reserve(const std::string &path)
{
    if (file)
        close();
    name = path;
    end = 0;
    atEnd = true;
    whole = true;
    error = 0;
    made = false;
    file = OpenUnchanged(path, &made);
    return file != nullptr || fail();
}

bool RecordFile::begin(int64_t startOffset)
{
    if (!file)
        return false;
    // Each append goes to the system as one write, so that a failed one is known to the byte.
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0 || (IsRegular(file) && !CutTo(file, 0))) {
        fail();
        std::fclose(file);
        file = nullptr;
        return false;
    }
    if (startOffset > 0) {
        end = startOffset;
        atEnd = false;
    }
    return true;
}

void RecordFile::abandon()
{
    if (!file)
        return;
    std::fclose(file);
    file = nullptr;
    if (made)
        Utf8File::Remove(name);
    made = false;
}

bool RecordFile::sameFileAs(const RecordFile &other) const
{
    if (!file || !other.file)
        return false;
    const Identity a = IdentityOf(file), b = IdentityOf(other.file);
    return a.known && b.known && a.volume == b.volume && a.number == b.number;
}

bool RecordFile::append(const void *data, size_t bytes)
{
    if (!file || !whole || (!atEnd && !seekToEnd()))
        return false;
    if (std::fwrite(data, 1, bytes, file) == bytes) {
        end += int64_t(bytes);
        return true;
    }
    fail();
    // Whatever part of this append reached the file goes again: only whole records stay.
    std::clearerr(file);
    whole = CutTo(file, end) && SeekTo(file, end);
    return false;
}

bool RecordFile::patch(int64_t at, const void *data, size_t bytes)
{
    if (!file)
        return false;
    atEnd = false;
    if (SeekTo(file, at) && std::fwrite(data, 1, bytes, file) == bytes)
        return true;
    fail();
    std::clearerr(file);
    return false;
}

bool RecordFile::close()
{
    if (!file)
        return false;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return closed || fail();
}

bool RecordFile::seekToEnd()
{
    atEnd = SeekTo(file, end);
    return atEnd || fail();
}

// Keeps the first failure's errno; always false, for `return fail();`.
bool RecordFile::fail()
{
    if (error == 0)
        error = errno != 0 ? errno : EIO;
    return false;
}

RecordFailure RecordFile::failure() const
{
    if (error == 0)
        return {};
    return {"Aufnahme beendet: " + ReasonOf(error) + " (" + name + ")", std::strerror(error)};
}

std::string RecordFile::ReasonOf(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return "Datenträger voll";
    case EFBIG:
        return "Datei zu groß";
#if defined(EDQUOT)
    case EDQUOT:
        return "Speicherkontingent erschöpft";
#endif
    case EIO:
        return "Ein-/Ausgabefehler";
    case EROFS:
        return "Datenträger schreibgeschützt";
    case EACCES:
    case EPERM:
        return "keine Schreibberechtigung";
    case ENOENT:
        return "Ordner nicht gefunden";
    default:
        return "Schreibfehler";
    }
}
