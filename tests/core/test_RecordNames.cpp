// Which --record names are taken, and that no file a recording writes or removes is the file
// played with --figur, also when the two names differ (a link, a part of the recording).

#include "RecordNames.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A folder of this test run's own, removed with everything in it.
struct Folder
{
    fs::path path;

    Folder()
    {
#if defined(_WIN32)
        const int pid = _getpid();
#else
        const int pid = int(getpid());
#endif
        path = fs::temp_directory_path() / ("pelox-record-names-" + std::to_string(pid));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder()
    {
        std::error_code unused;
        fs::remove_all(path, unused);
    }
    std::string operator()(const std::string &name) const
    {
        return (path / fs::u8path(name)).u8string();
    }
    void make(const std::string &name) const
    {
        std::ofstream(path / fs::u8path(name)) << "ILDA";
    }
};

enum class Link { None, Hard, Symbolic };

struct Case
{
    const char *name;
    const char *record; // in the folder
    const char *figure; // in the folder; empty: no --figur
    const char *existing; // files there before, space-separated
    Link link; // how `linked` is made to the first existing file, if at all
    const char *linked;
    const char *problem; // the start of what is said, with the folder left out; empty: taken
};

const Case Cases[] = {
    {"a name ending in .ild", "show.ild", "", "", Link::None, "", ""},
    {"the ending in any case", "show.ILD", "", "", Link::None, "", ""},
    {"a log's name", "show.csv", "", "", Link::None, "",
     "--record braucht einen Dateinamen auf .ild, nicht show.csv"},
    {"the log's name in capitals", "show.CSV", "", "", Link::None, "",
     "--record braucht einen Dateinamen auf .ild, nicht show.CSV"},
    {"no ending", "show", "", "", Link::None, "",
     "--record braucht einen Dateinamen auf .ild, nicht show"},
    {"only the ending", ".ild", "", "", Link::None, "",
     "--record braucht einen Dateinamen auf .ild, nicht .ild"},
    {"another figure", "show.ild", "other.ild", "other.ild", Link::None, "", ""},
    {"the figure is the recording", "show.ild", "show.ild", "show.ild", Link::None, "",
     "--record show.ild würde die Figur show.ild überschreiben"},
    {"the figure is the log", "take.ild", "take.csv", "take.csv", Link::None, "",
     "--record take.ild würde die Figur take.csv mit dem Protokoll take.csv überschreiben"},
    {"the figure is an old part, removed at the start", "show.ild", "show-2.ild", "show-2.ild",
     Link::None, "",
     "--record show.ild würde die Figur show-2.ild als Teil show-2.ild einer älteren Aufnahme "
     "entfernen"},
    {"the figure is a part after a gap, written later", "show.ild", "show-5.ild",
     "show-2.ild show-5.ild", Link::None, "",
     "--record show.ild würde die Figur show-5.ild als Teil show-5.ild überschreiben"},
    {"a file named like a part but not one", "show.ild", "show-02.ild", "show-02.ild", Link::None,
     "", ""},
    {"the figure is a hard link to the recording", "show.ild", "figure.ild", "show.ild", Link::Hard,
     "figure.ild", "--record show.ild würde die Figur figure.ild überschreiben"},
    {"the figure is a hard link to an old part", "show.ild", "figure.ild", "show-2.ild", Link::Hard,
     "figure.ild",
     "--record show.ild würde die Figur figure.ild als Teil show-2.ild einer älteren Aufnahme "
     "entfernen"},
#if defined(_WIN32)
    // Names that differ in case only name one file here.
    {"the figure is the log, in capitals", "take.ild", "TAKE.CSV", "TAKE.CSV", Link::None, "",
     "--record take.ild würde die Figur TAKE.CSV mit dem Protokoll take.csv überschreiben"},
    {"the figure is an old part, in capitals", "show.ild", "SHOW-2.ILD", "SHOW-2.ILD", Link::None,
     "",
     "--record show.ild würde die Figur SHOW-2.ILD als Teil show-2.ild einer älteren Aufnahme "
     "entfernen"},
    {"the figure is an old part, in capitals with an umlaut", "ärger.ild", "ÄRGER-2.ILD",
     "ÄRGER-2.ILD", Link::None, "",
     "--record ärger.ild würde die Figur ÄRGER-2.ILD als Teil ärger-2.ild einer älteren "
     "Aufnahme entfernen"},
#else
    {"the figure is a symbolic link to the log", "show.ild", "figure.ild", "show.csv",
     Link::Symbolic, "figure.ild",
     "--record show.ild würde die Figur figure.ild mit dem Protokoll show.csv überschreiben"},
    {"the log is a symbolic link to the recording", "show.ild", "", "show.ild", Link::Symbolic,
     "show.csv", "--record show.ild und sein Protokoll show.csv sind dieselbe Datei"},
#endif
};

void prepare(const Folder &folder, const Case &c)
{
    std::string first;
    size_t at = 0;
    const std::string existing = c.existing;
    while (at < existing.size()) {
        const size_t space = std::min(existing.find(' ', at), existing.size());
        const std::string name = existing.substr(at, space - at);
        folder.make(name);
        if (first.empty())
            first = name;
        at = space + 1;
    }
    if (c.link == Link::Hard)
        fs::create_hard_link(fs::u8path(folder(first)), fs::u8path(folder(c.linked)));
    if (c.link == Link::Symbolic)
        fs::create_symlink(fs::u8path(folder(first)), fs::u8path(folder(c.linked)));
}

// The problem as said, with every mention of the folder taken out.
std::string withoutFolder(std::string text, const Folder &folder)
{
    const std::string prefix = (folder.path / "").u8string();
    for (size_t at; (at = text.find(prefix)) != std::string::npos;)
        text.erase(at, prefix.size());
    return text;
}

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE("a recording is refused before it writes onto the figure or its own files")
    {
        for (const Case &c : Cases) {
            const std::string name = c.name;
            CAPTURE(name);
            // Made anew for each row and removed at its end, so the files of one row cannot cause
            // a refusal in the next.
            const Folder folder;
            prepare(folder, c);
            // No figure has to stay an empty string. Joined with the folder it would become the
            // folder's own path.
            const std::string figure = *c.figure ? folder(c.figure) : std::string();
            const std::string problem
                = withoutFolder(RecordNames::Problem(folder(c.record), figure), folder);
            CHECK(problem == std::string(c.problem));
        }
    }

    TEST_CASE("a recording in the current folder is checked as well")
    {
        const Folder folder;
        folder.make("show-2.ild");
        const fs::path before = fs::current_path();
        // Relative names are looked up from the current folder, which belongs to the whole
        // process. It is set back before the check and before the Folder is removed, because
        // Windows does not remove a folder that is a process's current one.
        fs::current_path(folder.path);
        const std::string problem = RecordNames::Problem("show.ild", "show-2.ild");
        fs::current_path(before);
        CHECK(problem
              == "--record show.ild würde die Figur show-2.ild als Teil show-2.ild einer älteren "
                 "Aufnahme entfernen");
    }
}
