#include "RecordNames.h"

#include "CallRecorder.h"
#include "IldaWriter.h"

#include <algorithm>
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

// n of a file name that ends as a part's does, -n.ext with n >= 2 as IldaWriter::PathOf writes
// it; 0 for any other. The rest of the name is left to the file's identity: a file system may
// take SHOW-2.ILD, or ÄRGER-2.ILD, for show-2.ild or ärger-2.ild, by rules of its own.
int partNumber(const std::string &fileName)
{
    const size_t end = std::min(fileName.find_last_of('.'), fileName.size());
    const size_t dash = end == 0 ? std::string::npos : fileName.find_last_of('-', end - 1);
    if (dash == std::string::npos)
        return 0;
    const std::string number = fileName.substr(dash + 1, end - dash - 1);
    if (number.empty() || number.size() > 9 || number[0] == '0')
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
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const int n = partNumber(entry->path().filename().u8string());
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
