#include "RecordFile.h"

#include "Utf8File.h"

RecordFile::~RecordFile()
{
    if (file)
        std::fclose(file);
    Release(&mark);
}

bool RecordFile::create(const std::string &path, int64_t startOffset)
{
    if (!reserve(path))
        return false;
    if (!hold()) {
        abandon();
        return false;
    }
    return begin(startOffset);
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
    refused = Refusal::None;
    holderProcess = 0;
    SystemError::Clear();
    file = OpenUnchanged(path, &made, &refused);
    return file != nullptr || fail();
}

bool RecordFile::hold()
{
    if (!file)
        return false;
    SystemError::Clear();
    if (Lock(file, &mark, &holderProcess))
        return true;
    refused = Refusal::Held;
    made = false; // the holder may have taken the file this start made: it is the holder's now
    return fail();
}

bool RecordFile::begin(int64_t startOffset)
{
    if (!file)
        return false;
    // Each append goes to the system as one write, so that a failed one is known to the byte.
    SystemError::Clear();
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0 || !CutTo(file, 0)) {
        fail();
        std::fclose(file);
        file = nullptr;
        Release(&mark);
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
    Release(&mark);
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
    Release(&mark);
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
    if (refused != Refusal::None)
        return {"Aufnahme beendet: " + refusalText(), error ? SystemError::Text(error) : ""};
    if (error == 0)
        return {};
    return {"Aufnahme beendet: " + ReasonOf(error) + " (" + name + ")", SystemError::Text(error)};
}

std::string RecordFile::startProblem() const
{
    if (refused != Refusal::None)
        return "Aufnahme nicht möglich: " + refusalText();
    if (SystemError::IsLinkToNothing(error))
        return "Aufnahme nicht möglich: " + name + " ist eine Verknüpfung auf keine Datei";
    return "Aufnahme nicht möglich: " + name + " lässt sich nicht schreiben ("
        + SystemError::Text(error, name) + ")";
}

std::string RecordFile::refusalText() const
{
    switch (refused) {
    case Refusal::Pipe:
        return name + " ist keine gewöhnliche Datei, sondern eine benannte Pipe";
    case Refusal::Device:
        return name + " ist keine gewöhnliche Datei, sondern ein Gerät";
    case Refusal::Socket:
        return name + " ist keine gewöhnliche Datei, sondern ein Socket";
    case Refusal::Held:
        return HeldText(name, holderProcess);
    case Refusal::None:
        break;
    }
    return {};
}

std::string RecordFile::HeldText(const std::string &path, int64_t holder)
{
    return path + " wird schon aufgezeichnet"
        + (holder > 0 ? " (Prozess " + std::to_string(holder) + ")" : "");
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
