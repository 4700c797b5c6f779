#include "RecordNames.h"

#include "CallRecorder.h"
#include "IldaWriter.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Arguments arrive as UTF-8 on every platform.
fs::path pathOf(const std::string &name)
{
    return fs::u8path(name);
}

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A folder's names as some file system may compare them: Windows, and a folder that ignores
// case on any system, take SHOW-2.ILD for show-2.ild. A name found so is only a candidate: the
// file's identity decides (sameFile).
bool mayBeSameName(const std::string &a, const std::string &b)
{
    return equalIgnoringCase(a, b);
}

// .ild in any case: the log's .csv is another name on every file system.
bool endsInIld(const std::string &path)
{
    const std::string name = pathOf(path).filename().u8string();
    return name.size() > 4 && equalIgnoringCase(name.substr(name.size() - 4), ".ild");
}

// True when both name one existing file; a file not there is another file.
bool sameFile(const std::string &a, const std::string &b)
{
    std::error_code unused;
    return fs::equivalent(pathOf(a), pathOf(b), unused);
}

// n of a part's file name stem-n.ext, n >= 2 as IldaWriter::PathOf writes it; 0 for any other.
int partNumber(const std::string &fileName, const std::string &stem, const std::string &ext)
{
    const size_t digits = fileName.size() - stem.size() - ext.size() - 1;
    if (fileName.size() < stem.size() + ext.size() + 2 || digits > 9
        || !mayBeSameName(fileName.substr(0, stem.size() + 1), stem + "-")
        || !mayBeSameName(fileName.substr(fileName.size() - ext.size()), ext))
        return 0;
    const std::string number = fileName.substr(stem.size() + 1, digits);
    if (number[0] == '0')
        return 0;
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
    }
    return std::stoi(number);
}

// The part of the recording that is the figure, or 0: every file of the recording's folder
// named as one of its parts is looked at, not only those up to the first number missing, since
// a long recording writes them all.
int partThatIsTheFigure(const std::string &ildPath, const std::string &figurePath)
{
    const fs::path path = pathOf(ildPath);
    const std::string stem = path.stem().u8string();
    const std::string ext = path.extension().u8string();
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const int n = partNumber(entry->path().filename().u8string(), stem, ext);
        if (n >= 2 && sameFile(IldaWriter::PathOf(ildPath, n), figurePath))
            return n;
    }
    return 0;
}

// The parts a new recording removes: from 2 on, up to the first number missing.
bool removedAtStart(const std::string &ildPath, int part)
{
    for (int n = 2; n < part; ++n) {
        std::error_code unused;
        if (!fs::exists(pathOf(IldaWriter::PathOf(ildPath, n)), unused))
            return false;
    }
    return true;
}

} // namespace

std::string RecordNames::Problem(const std::string &ildPath, const std::string &figurePath)
{
    if (!endsInIld(ildPath))
        return "--record braucht einen Dateinamen auf .ild, nicht " + ildPath;
    const std::string csvPath = CallRecorder::CsvPathOf(ildPath);
    if (sameFile(ildPath, csvPath))
        return "--record " + ildPath + " und sein Protokoll " + csvPath + " sind dieselbe Datei";
    if (figurePath.empty())
        return {};
    const std::string start = "--record " + ildPath + " würde die Figur " + figurePath;
    if (sameFile(ildPath, figurePath))
        return start + " überschreiben";
    if (sameFile(csvPath, figurePath))
        return start + " mit dem Protokoll " + csvPath + " überschreiben";
    const int part = partThatIsTheFigure(ildPath, figurePath);
    if (part == 0)
        return {};
    const std::string partPath = IldaWriter::PathOf(ildPath, part);
    if (removedAtStart(ildPath, part))
        return start + " als Teil " + partPath + " einer älteren Aufnahme entfernen";
    return start + " als Teil " + partPath + " überschreiben";
}
