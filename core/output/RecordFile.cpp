#include "RecordFile.h"

#include "Utf8File.h"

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
    SystemError::Clear();
    file = OpenUnchanged(path, &made);
    return file != nullptr || fail();
}

bool RecordFile::begin(int64_t startOffset)
{
    if (!file)
        return false;
    // Each append goes to the system as one write, so that a failed one is known to the byte.
    SystemError::Clear();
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
    SystemError::Clear();
    if (WriteAll(file, data, bytes)) {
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
    SystemError::Clear();
    if (SeekTo(file, at) && WriteAll(file, data, bytes))
        return true;
    fail();
    std::clearerr(file);
    return false;
}

bool RecordFile::close()
{
    if (!file)
        return false;
    SystemError::Clear();
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return closed || fail();
}

bool RecordFile::seekToEnd()
{
    SystemError::Clear();
    atEnd = SeekTo(file, end);
    return atEnd || fail();
}

// Keeps the first failure's error; always false, for `return fail();`.
bool RecordFile::fail()
{
    if (error == 0)
        error = SystemError::Last();
    return false;
}

RecordFailure RecordFile::failure() const
{
    if (error == 0)
        return {};
    return {"Aufnahme beendet: " + ReasonOf(error) + " (" + name + ")", SystemError::Text(error)};
}

std::string RecordFile::ReasonOf(SystemError::Code code)
{
    using Cause = SystemError::Cause;
    switch (SystemError::CauseOf(code)) {
    case Cause::DiskFull:
        return "Datenträger voll";
    case Cause::FileTooLarge:
        return "Datei zu groß";
    case Cause::QuotaExceeded:
        return "Speicherkontingent erschöpft";
    case Cause::DeviceError:
        return "Ein-/Ausgabefehler";
    case Cause::WriteProtected:
        return "Datenträger schreibgeschützt";
    case Cause::AccessDenied:
        return "keine Schreibberechtigung";
    case Cause::FolderMissing:
        return "Ordner nicht gefunden";
    case Cause::Other:
        break;
    }
    return "Schreibfehler";
}
