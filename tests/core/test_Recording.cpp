// The recording of what went to the cards, read back by a reader written here from the ILDA
// format's definition (not by the writer's code): 32-byte headers, 8-byte format-5 records, all
// multi-byte fields big-endian.

#include "CallRecorder.h"
#include "CoreFixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "SystemError.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// The members stand in the order of the record's bytes, and readIlda fills them by position, so
// reordering them would swap colours silently. Coordinates are signed here, while FramePoint
// counts from 0: 23116 sent is 23116 - 32768 = -9652 in the file.
struct IldaPoint
{
    int16_t x, y;
    uint8_t status, blue, green, red;
};

// One header with its points. The closing header is kept as a section too, with no records, so a
// finished file of two frames gives three sections.
struct IldaSection
{
    std::string name, company;
    int format = -1;
    int records = 0, frameNumber = 0, totalFrames = 0, projector = 0;
    std::vector<IldaPoint> points;
};

// Every whole section of the file from the offset `from` on; *rest is the count of bytes after
// the last whole one.
std::vector<IldaSection> readIlda(const std::string &path, size_t *rest = nullptr, int64_t from = 0)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(from));
    // Reads from the offset to the end, so positions in `b` count from `from`, not from the file's
    // start. A file that cannot be opened gives no bytes, hence no sections and a rest of 0.
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // High byte first: 0x01 0x92 gives 402. The result is 0 to 65535, and coordinates get their
    // sign from the later cast to int16_t.
    const auto u16 = [&](size_t at) { return int(b[at] << 8 | b[at + 1]); };
    std::vector<IldaSection> sections;
    size_t at = 0;
    while (at + 32 <= b.size()
           && std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "ILDA") {
        IldaSection s;
        s.format = b[at + 7];
        // The field has eight bytes and need not end in a zero when the name fills it. Copying
        // exactly eight first bounds the read, then c_str() cuts the copy at its first zero.
        s.name = std::string(reinterpret_cast<const char *>(&b[at + 8]), 8).c_str();
        s.company = std::string(reinterpret_cast<const char *>(&b[at + 16]), 8).c_str();
        s.records = u16(at + 24);
        s.frameNumber = u16(at + 26);
        s.totalFrames = u16(at + 28);
        s.projector = b[at + 30];
        // Checked before a point is read, so no index runs past the buffer. Leaving here keeps
        // `at` on the header of the cut section, so that header and its points count as rest.
        if (at + 32 + 8 * size_t(s.records) > b.size())
            break; // a section cut short
        for (int i = 0; i < s.records; ++i) {
            const size_t r = at + 32 + 8 * size_t(i);
            s.points.push_back(
                {int16_t(u16(r)), int16_t(u16(r + 2)), b[r + 4], b[r + 5], b[r + 6], b[r + 7]});
        }
        // A closing header moves on by its 32 bytes alone, and reading continues after it.
        // Anything behind it shows up as a further section or as rest.
        at += 32 + 8 * size_t(s.records);
        sections.push_back(s);
    }
    if (rest)
        *rest = b.size() - at;
    return sections;
}

// Splits at plain commas and knows no quoting, so a field with a comma in it would become two. The
// heading stays in as row 0.
std::vector<std::vector<std::string>> readCsv(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, ',');)
            fields.push_back(f);
        // getline reports no field after a final comma: "a,b," would give two fields, though the
        // row has three. The empty one is added so that column numbers and row widths hold.
        if (!line.empty() && line.back() == ',')
            fields.push_back("");
        rows.push_back(fields);
    }
    return rows;
}

// A file of this test run's own: other runs of the tests may share the folder.
std::string tempPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
#if defined(_WIN32)
    if (!dir)
        dir = std::getenv("TEMP");
    const int pid = _getpid();
#else
    const int pid = int(getpid());
#endif
    // Only the process id sets runs apart. Inside one run the same name gives the same path, so
    // each test uses a name of its own and removes its files.
    return std::string(dir ? dir : "/tmp") + "/" + std::to_string(pid) + "-" + name;
}

bool exists(const std::string &path)
{
    return std::ifstream(path).good();
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// True when the first `bytes` bytes of the file are all zero.
bool startsWithZeros(const std::string &path, size_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b(bytes);
    in.read(b.data(), std::streamsize(bytes));
    // The count matters as well as the bytes: the vector starts out as zeros, so a shorter file
    // would otherwise pass.
    return in.gcount() == std::streamsize(bytes)
        && std::all_of(b.begin(), b.end(), [](char c) { return c == 0; });
}

// Takes away the first file and its log, not the numbered parts. A file that is not there is no
// error.
void removeRecording(const std::string &path)
{
    std::remove(path.c_str());
    std::remove(CallRecorder::CsvPathOf(path).c_str());
}

#if !defined(_WIN32)
// Keeps the final newline, which reading by lines would hide. The test of a failed recording needs
// it to tell a whole last row from a cut one.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A file size limit for this process while it stands, the old one back afterwards. A write
// past it fails with EFBIG once the program ignores the signal the limit raises.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        // Only the soft limit is lowered. The hard one stays as it was, so the destructor can
        // raise the soft limit again without special rights.
        limit.rlim_cur = bytes;
        // Has to come before the limit is set, since by default the signal ends the process at the
        // first write past it.
        RecordFile::IgnoreFileSizeSignal();
        REQUIRE(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    rlimit before {};
};
#endif

// A folder of this test run's own, with what a refused start must leave as it found it.
struct RecordingFolder
{
    std::filesystem::path path;

    RecordingFolder()
    {
        path = std::filesystem::u8path(tempPath("pelox-refused-start"));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~RecordingFolder()
    {
        std::error_code unused;
        std::filesystem::permissions(path / "take.ild", std::filesystem::perms::owner_all, unused);
        std::filesystem::remove_all(path, unused);
    }
    std::string operator()(const std::string &name) const { return (path / name).u8string(); }
    void write(const std::string &name, const std::string &text) const
    {
        writeFile((*this)(name), text);
    }
    void remove(const std::string &name) const { std::filesystem::remove(path / name); }
    // A folder that is not empty: no file can be written or removed under its name.
    void folder(const std::string &name) const
    {
        std::filesystem::create_directories(path / name / "inside");
    }
    void hardLink(const std::string &target, const std::string &name) const
    {
        std::filesystem::create_hard_link(path / target, path / name);
    }
    void symlink(const std::string &target, const std::string &name) const
    {
        std::filesystem::create_symlink(path / target, path / name);
    }
    // Every name in the folder with what it holds: a file's bytes, a link's target, a folder.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(path)) {
            const std::string name = entry.path().filename().u8string();
            if (entry.is_symlink())
                found[name] = "link to " + std::filesystem::read_symlink(entry.path()).u8string();
            else if (entry.is_directory())
                found[name] = "folder";
            else if (!entry.is_regular_file())
                found[name] = "no file"; // a FIFO, never read: that would wait for a writer
            else
                found[name] = readBytes(entry.path().u8string());
        }
        return found;
    }
    std::string withoutFolder(std::string text) const
    {
        const std::string prefix = (path / "").u8string();
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
        return text;
    }
};

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "a recording holds every frame sent, in ILDA, and a call log")
    {
        const std::string path = tempPath("pelox-recording-test.ild");
        {
            CallRecorder recorder;
            std::string error;
            REQUIRE(recorder.open(path, &error));
            Pelox_dll::SetCallObserver(&recorder);
            commands.Search();
            commands.Start();
            TickSettings red = defaults();
            red.colour = {255, 0, 1};
            tick(red); // 1 degree, to card 1
            fake.setReadyOnPoll(3);
            selectCard(2);
            tick(defaults()); // 2 degrees, dark, to card 2 after three polls
            commands.Stop();
            commands.Close();
            Pelox_dll::SetCallObserver(nullptr);
        }

        const auto sections = readIlda(path);
        REQUIRE(sections.size() == 3);
        const IldaSection &first = sections[0];
        CHECK(first.format == 5);
        CHECK(first.name == "Karte 1");
        CHECK(first.projector == 1);
        CHECK(first.records == 402);
        CHECK(first.frameNumber == 0);
        CHECK(first.totalFrames == 2);
        CHECK(first.points[0].x == 23116 - 32768);
        CHECK(first.points[0].y == 52764 - 32768);
        CHECK(first.points[200].x == 43116 - 32768);
        CHECK(first.points[0].red == 255);
        CHECK(first.points[0].green == 0);
        CHECK(first.points[0].blue == 1);
        CHECK(first.points[0].status == 0);
        CHECK(first.points[401].status == 0x80); // the last point, lit

        const IldaSection &second = sections[1];
        CHECK(second.name == "Karte 2");
        CHECK(second.projector == 2);
        CHECK(second.frameNumber == 1);
        CHECK(second.totalFrames == 2);
        CHECK(second.points[0].x == 23465 - 32768);
        CHECK(second.points[0].status == 0x40); // blanked
        CHECK(second.points[401].status == (0x80 | 0x40));

        CHECK(sections[2].records == 0); // the closing header
        CHECK(sections[2].totalFrames == 2);

        const auto rows = readCsv(CallRecorder::CsvPathOf(path));
        REQUIRE(rows.size() > 1);
        CHECK(rows[0]
              == std::vector<std::string> {"time_ms", "card", "handle", "call", "points", "rate",
                                           "result", "buffer", "ilda_file", "frame", "polls",
                                           "last_time_ms"});
        std::vector<std::string> calls;
        for (size_t i = 1; i < rows.size(); ++i)
            calls.push_back(rows[i][3]);
        CHECK(calls
              == std::vector<std::string> {"version", "devices", "open", "open", "open", "poll",
                                           "send", "poll", "send", "stop", "stop", "stop", "close",
                                           "stop", "close", "stop", "close"});
        const auto &send2 = rows[9];
        CHECK(send2[1] == "2");
        CHECK(send2[2] == "1002");
        CHECK(send2[4] == "402");
        CHECK(send2[5] == "5000");
        CHECK(send2[6] == "0");
        CHECK(send2[8] == path.substr(path.find_last_of("/\\") + 1));
        CHECK(send2[9] == "1");
        const auto &polls2 = rows[8];
        CHECK(polls2[7] == "1"); // the last poll's flag
        CHECK(polls2[10] == "3"); // three polls in one row
        CHECK(std::stod(polls2[11]) >= std::stod(polls2[0]));
        std::remove(path.c_str());
        std::remove(CallRecorder::CsvPathOf(path).c_str());
    }

    TEST_CASE("after 65535 frames the recording goes on in FILE-2.ild")
    {
        const std::string path = tempPath("pelox-split-test.ild");
        FramePoint points[2] = {};
        {
            IldaWriter writer;
            std::string error;
            REQUIRE(writer.open(path, &error));
            IldaWriter::Place place;
            bool written = true;
            for (uint32_t i = 0; i < IldaWriter::MaxFramesPerFile + 2; ++i)
                written = written && writer.write(3, points, 2, &place);
            REQUIRE(written);
            CHECK(place.file == 2);
            CHECK(place.frame == 1);
        }
        const auto one = readIlda(path);
        REQUIRE(one.size() == 65536);
        CHECK(one[65534].frameNumber == 65534);
        CHECK(one[65534].totalFrames == 65535);
        CHECK(one[65535].records == 0);
        const auto two = readIlda(IldaWriter::PathOf(path, 2));
        REQUIRE(two.size() == 3);
        CHECK(two[1].frameNumber == 1);
        CHECK(two[1].totalFrames == 2);
        CHECK(IldaWriter::PathOf("/a.b/rec.ild", 3) == "/a.b/rec-3.ild");
        CHECK(IldaWriter::PathOf("/a.b/rec", 2) == "/a.b/rec-2");
        std::remove(path.c_str());
        std::remove(IldaWriter::PathOf(path, 2).c_str());
    }

    TEST_CASE("a later part held by another recording ends this one, and is left as it was")
    {
#if defined(_WIN32)
        const int64_t self = int64_t(GetCurrentProcessId());
#else
        const int64_t self = int64_t(getpid());
#endif
        const RecordingFolder folder;
        FramePoint points[2] = {};
        IldaWriter::Place place;
        std::string error;
        IldaWriter writer;
        REQUIRE(writer.open(folder("take.ild"), &error));
        IldaWriter other; // a recording of its own under the second part's name
        REQUIRE(other.open(folder("take-2.ild"), &error));
        REQUIRE(other.write(1, points, 2, &place));
        const std::string held = readBytes(folder("take-2.ild"));
        for (uint32_t i = 0; i < IldaWriter::MaxFramesPerFile; ++i)
            REQUIRE(writer.write(3, points, 2, &place));
        CHECK_FALSE(writer.write(3, points, 2, &place));
        CHECK(folder.withoutFolder(writer.failure().text)
              == "Aufnahme beendet: take-2.ild wird schon aufgezeichnet (Prozess "
                  + std::to_string(self) + ")");
        CHECK(readBytes(folder("take-2.ild")) == held);
        CHECK(other.finish());
        const auto one = readIlda(folder("take.ild"));
        REQUIRE(one.size() == 65536);
        CHECK(one[65534].totalFrames == 65535);
        CHECK(one[65535].records == 0);
    }

    TEST_CASE("frames past the 2 and 4 GiB marks get their totals where they stand")
    {
        // The first frame of 20001 points starts 100000 bytes before the mark, after a hole.
        struct Row
        {
            std::string name;
            int64_t firstOffset;
        };
        const Row rows[] = {{"past 2 GiB", (int64_t(1) << 31) - 100000},
                            {"past 4 GiB", (int64_t(1) << 32) - 100000}};
        std::vector<FramePoint> points(20001);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {uint16_t(i), uint16_t(65535 - i), 0xFFFF, 0, 0, {}};
        const std::string path = tempPath("pelox-large-test.ild");
        for (const Row &row : rows) {
            CAPTURE(row.name);
            {
                IldaWriter writer;
                std::string error;
                REQUIRE(writer.open(path, &error, row.firstOffset));
                IldaWriter::Place place;
                for (int i = 0; i < 3; ++i)
                    REQUIRE(writer.write(1, points.data(), int32_t(points.size()), &place));
                CHECK(writer.finish());
            }
            size_t rest = 1;
            const auto sections = readIlda(path, &rest, row.firstOffset);
            CHECK(rest == 0);
            REQUIRE(sections.size() == 4);
            for (int i = 0; i < 3; ++i) {
                CAPTURE(i);
                CHECK(sections[size_t(i)].records == 20001);
                CHECK(sections[size_t(i)].frameNumber == i);
                CHECK(sections[size_t(i)].totalFrames == 3);
                CHECK(sections[size_t(i)].points[20000].x == 20000 - 32768);
                CHECK(sections[size_t(i)].points[20000].status == 0x80);
            }
            CHECK(sections[3].records == 0);
            CHECK(sections[3].totalFrames == 3);
            // An offset cut to 32 bits would have put the later totals into the hole.
            CHECK(startsWithZeros(path, 1 << 20));
            std::remove(path.c_str());
        }
    }

    TEST_CASE("a new recording removes the parts an older one of that name left")
    {
        const std::string path = tempPath("pelox-old-parts-test.ild");
        const std::string beyondGap = IldaWriter::PathOf(path, 5);
        for (int n : {2, 3, 5})
            writeFile(IldaWriter::PathOf(path, n), "ILDA of an older recording");
        {
            CallRecorder recorder;
            std::string error;
            REQUIRE(recorder.open(path, &error));
        }
        CHECK_FALSE(exists(IldaWriter::PathOf(path, 2)));
        CHECK_FALSE(exists(IldaWriter::PathOf(path, 3)));
        // A part after a gap belongs to no series a recording writes: it is left alone.
        CHECK(exists(beyondGap));
        CHECK(readIlda(path).size() == 1); // the new recording's closing header alone

        IldaWriter writer;
        std::string error;
        REQUIRE(writer.open(path, &error));
        CHECK(writer.removedParts().empty());

        // An old part that cannot be removed refuses the recording, and names the part.
        const std::string stuck = IldaWriter::PathOf(path, 2);
        std::filesystem::create_directories(stuck + "/inside");
        CallRecorder refused;
        CHECK_FALSE(refused.open(path, &error));
        CHECK(error.find("Aufnahme nicht möglich: " + stuck
                         + " einer älteren Aufnahme lässt sich "
                           "nicht entfernen")
              == 0);
        std::filesystem::remove_all(stuck);
        std::remove(beyondGap.c_str());
        writer.finish();
        removeRecording(path);
    }

    TEST_CASE("a refused start leaves every file as it was")
    {
        struct Row
        {
            const char *name;
            std::function<void(const RecordingFolder &)> prepare;
            const char *said; // the start of the refusal, the folder left out
        };
        const auto oldRecording = [](const RecordingFolder &f) {
            f.write("take.ild", "ILDA of an older recording");
            f.write("take-2.ild", "ILDA, its second part");
            f.write("take-3.ild", "ILDA, its third part");
            f.write("take.csv", "time_ms,card\n1.000,1\n");
        };
        const Row rows[] = {
            {"the log cannot be written",
             [&](const RecordingFolder &f) {
                 oldRecording(f);
                 f.remove("take.csv");
                 f.folder("take.csv");
             },
             "Aufnahme nicht möglich: take.csv lässt sich nicht schreiben"},
            {"no recording yet, and the log cannot be written",
             [](const RecordingFolder &f) { f.folder("take.csv"); },
             "Aufnahme nicht möglich: take.csv lässt sich nicht schreiben"},
            {"the recording cannot be written",
             [&](const RecordingFolder &f) {
                 oldRecording(f);
                 f.remove("take.ild");
                 f.folder("take.ild");
             },
             "Aufnahme nicht möglich: take.ild lässt sich nicht schreiben"},
            {"an old part cannot be removed",
             [&](const RecordingFolder &f) {
                 oldRecording(f);
                 f.remove("take-3.ild");
                 f.folder("take-3.ild");
             },
             "Aufnahme nicht möglich: take-3.ild einer älteren Aufnahme lässt sich nicht "
             "entfernen"},
            {"the log is a hard link to the recording",
             [](const RecordingFolder &f) {
                 f.write("take.ild", "ILDA of an older recording");
                 f.hardLink("take.ild", "take.csv");
             },
             "Aufnahme nicht möglich: take.ild und sein Protokoll take.csv sind dieselbe Datei"},
#if !defined(_WIN32)
            {"the log is a link to the recording not made yet",
             [](const RecordingFolder &f) { f.symlink("take.ild", "take.csv"); },
             "Aufnahme nicht möglich: take.ild und sein Protokoll take.csv sind dieselbe Datei"},
            {"the recording is a link to the log not made yet",
             [](const RecordingFolder &f) { f.symlink("take.csv", "take.ild"); },
             "Aufnahme nicht möglich: take.ild ist eine Verknüpfung auf keine Datei"},
#endif
        };
        for (const Row &row : rows) {
            CAPTURE(std::string(row.name));
            const RecordingFolder folder;
            row.prepare(folder);
            const auto before = folder.contents();
            CallRecorder recorder;
            std::string error;
            CHECK_FALSE(recorder.open(folder("take.ild"), &error));
            CHECK(folder.withoutFolder(error).find(row.said) == 0);
            CHECK(folder.contents() == before);
        }
    }

    TEST_CASE("a second start on a recording under way is refused, and the first stays whole")
    {
#if defined(_WIN32)
        const int64_t self = int64_t(GetCurrentProcessId());
#else
        const int64_t self = int64_t(getpid());
#endif
        struct Row
        {
            const char *name;
            const char *first; // the name the first recording runs under
            const char *second; // the name the second start records under
            std::function<void(const RecordingFolder &)> prepare;
            const char *held; // the file said to be held
        };
        const auto none = [](const RecordingFolder &) {};
        const Row rows[] = {
            {"the same name", "take.ild", "take.ild", none, "take.ild"},
            {"another name of the recording", "take.ild", "other.ild",
             [](const RecordingFolder &f) { f.hardLink("take.ild", "other.ild"); }, "other.ild"},
            {"another name of the log", "take.ild", "other.ild",
             [](const RecordingFolder &f) { f.hardLink("take.csv", "other.csv"); }, "other.csv"},
            {"a part the second would remove as old", "other-2.ild", "other.ild", none,
             "other-2.ild"},
        };
        FramePoint points[3] = {{1000, 2000, 0xff00, 0, 0, {}}, {3000, 4000, 0, 0xff00, 0, {}}, {}};
        const auto send = [&](CallRecorder &recorder) {
            Pelox_dll::CallRecord call {Pelox_dll::CallRecord::SendFrame};
            call.points = points;
            call.count = 3;
            recorder.onCall(call);
        };
        for (const Row &row : rows) {
            CAPTURE(std::string(row.name));
            const RecordingFolder folder;
            {
                CallRecorder first;
                std::string error;
                REQUIRE(first.open(folder(row.first), &error));
                send(first);
                send(first);
                row.prepare(folder);
                const auto before = folder.contents();
                CallRecorder second;
                CHECK_FALSE(second.open(folder(row.second), &error));
                CHECK(folder.withoutFolder(error)
                      == std::string("Aufnahme nicht möglich: ") + row.held
                          + " wird schon aufgezeichnet (Prozess " + std::to_string(self) + ")");
                CHECK(folder.contents() == before);
                send(first);
                CHECK_FALSE(first.hasFailed());
            }
            size_t rest = 1;
            auto sections = readIlda(folder(row.first), &rest);
            CHECK(rest == 0);
            REQUIRE(sections.size() == 4);
            CHECK(sections.back().records == 0);
            for (int n = 0; n < 3; ++n) {
                CHECK(sections[size_t(n)].records == 3);
                CHECK(sections[size_t(n)].frameNumber == n);
                CHECK(sections[size_t(n)].totalFrames == 3);
            }
            CHECK(sections[0].points[1].x == 3000 - 32768);
            int sends = 0;
            for (const auto &fields : readCsv(CallRecorder::CsvPathOf(folder(row.first))))
                sends += fields.size() > 3 && fields[3] == "send";
            CHECK(sends == 3);
        }
    }

    TEST_CASE("a start reserved and then abandoned changes no file, and holds them meanwhile")
    {
        struct Row
        {
            const char *name;
            bool oldRecording;
        };
        for (const Row row : {Row {"over an older recording", true}, Row {"a new name", false}}) {
            CAPTURE(std::string(row.name));
            const RecordingFolder folder;
            if (row.oldRecording) {
                folder.write("take.ild", "ILDA of an older recording");
                folder.write("take-2.ild", "ILDA, its second part");
                folder.write("take.csv", "time_ms,card\n1.000,1\n");
            }
            const auto before = folder.contents();
            CallRecorder recorder;
            std::string error;
            REQUIRE(recorder.reserve(folder("take.ild"), &error));
            CallRecorder second;
            CHECK_FALSE(second.open(folder("take.ild"), &error));
            CHECK(error.find("wird schon aufgezeichnet") != std::string::npos);
            recorder.abandon();
            CHECK(folder.contents() == before);
        }
    }

    TEST_CASE("a recording's file is free again once the recording ends")
    {
        const RecordingFolder folder;
        std::string error;
        {
            CallRecorder first;
            REQUIRE(first.open(folder("take.ild"), &error));
        }
        CallRecorder again;
        CHECK_MESSAGE(again.open(folder("take.ild"), &error), error);
    }

#if defined(_WIN32)
    TEST_CASE("a device or a pipe is refused at once, never waited on")
    {
        const std::string pipe = "\\\\.\\pipe\\pelox-record-" + std::to_string(_getpid());
        const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1,
                                               0, 4096, 0, nullptr);
        REQUIRE(server != INVALID_HANDLE_VALUE);
        const std::pair<std::string, const char *> rows[]
            = {{"\\\\.\\NUL", "ein Gerät"}, {"NUL", "ein Gerät"}, {pipe, "eine benannte Pipe"}};
        for (const auto &[path, kind] : rows) {
            CAPTURE(path);
            IldaWriter writer;
            std::string error;
            CHECK_FALSE(writer.open(path, &error));
            CHECK(error
                  == "Aufnahme nicht möglich: " + path + " ist keine gewöhnliche Datei, sondern "
                      + kind);
        }
        CloseHandle(server);
    }
#endif

#if !defined(_WIN32)
    TEST_CASE("a write-protected recording is refused before any file changes")
    {
        if (geteuid() == 0)
            return; // the system lets root write to it all the same
        const RecordingFolder folder;
        folder.write("take.ild", "ILDA of an older recording");
        folder.write("take-2.ild", "ILDA, its second part");
        std::filesystem::permissions(folder.path / "take.ild", std::filesystem::perms::owner_read);
        const auto before = folder.contents();
        CallRecorder recorder;
        std::string error;
        CHECK_FALSE(recorder.open(folder("take.ild"), &error));
        CHECK(folder.contents() == before);
    }
#endif

    TEST_CASE("a path that cannot be written is said")
    {
        CallRecorder recorder;
        std::string error;
        CHECK_FALSE(recorder.open(tempPath("no-such-folder/x.ild"), &error));
        CHECK(error.find("Aufnahme nicht möglich") == 0);
        CHECK(error.find("no-such-folder/x.ild") != std::string::npos);
    }
}

#if !defined(_WIN32)
TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "a recording that fails mid-run says so, and output goes on")
    {
        // 402-point frames of 3248 bytes; the limit cuts the fourth or seventh frame short.
        struct Row
        {
            std::string name;
            rlim_t limit;
            int framesKept;
            bool closingHeader;
        };
        const Row rows[] = {{"room for the closing header", 20000, 6, true},
                            {"no room for the closing header", 3 * 3248, 3, false}};
        const std::string path = tempPath("pelox-failing-test.ild");
        for (const Row &row : rows) {
            CAPTURE(row.name);
            nextRow();
            {
                FileSizeLimit limit(row.limit);
                CallRecorder recorder;
                std::string error;
                REQUIRE(recorder.open(path, &error));
                commands.setRecorder(&recorder);
                Pelox_dll::SetCallObserver(&recorder);
                commands.Search();
                commands.Start();
                for (int i = 0; i < 10; ++i)
                    tick();
                CHECK(recorder.hasFailed());
                CHECK(view.status == "Aufnahme beendet: Datei zu groß (" + path + ")");
                CHECK(fake.countOf(FAKE_SEND_FRAME) == 10); // every tick fed the card
                commands.Stop();
                CHECK(view.status == "Aufnahme beendet: Datei zu groß (" + path + ")");
                commands.Close();
                Pelox_dll::SetCallObserver(nullptr);
                commands.setRecorder(nullptr);
            }
            size_t rest = 1;
            auto sections = readIlda(path, &rest);
            CHECK(rest == 0);
            if (row.closingHeader) {
                REQUIRE(!sections.empty());
                CHECK(sections.back().records == 0);
                sections.pop_back();
            }
            CHECK(sections.size() == size_t(row.framesKept));
            for (const IldaSection &s : sections) {
                CHECK(s.records == 402);
                CHECK(s.totalFrames == row.framesKept);
            }
            // The log has whole rows, a send row for each frame kept, and none after the failure.
            const std::string log = readFile(CallRecorder::CsvPathOf(path));
            CHECK(log.back() == '\n');
            int sends = 0;
            for (const auto &fields : readCsv(CallRecorder::CsvPathOf(path)))
                sends += fields.size() > 3 && fields[3] == "send";
            CHECK(sends == row.framesKept);
            CHECK(log.find(",stop,") == std::string::npos);
            removeRecording(path);
        }
    }

    TEST_CASE("a FIFO, a device or a socket is refused at once, every file kept")
    {
        struct Row
        {
            const char *name;
            std::function<void(const RecordingFolder &)> prepare;
            const char *said;
        };
        const auto fifo = [](const std::string &path) { REQUIRE(mkfifo(path.c_str(), 0666) == 0); };
        const Row rows[] = {
            {"a FIFO without a reader", [&](const RecordingFolder &f) { fifo(f("take.ild")); },
             "Aufnahme nicht möglich: take.ild ist keine gewöhnliche Datei, sondern eine benannte "
             "Pipe"},
            {"a FIFO as the log",
             [&](const RecordingFolder &f) {
                 f.write("take.ild", "ILDA of an older recording");
                 f.write("take-2.ild", "ILDA, its second part");
                 fifo(f("take.csv"));
             },
             "Aufnahme nicht möglich: take.csv ist keine gewöhnliche Datei, sondern eine benannte "
             "Pipe"},
            {"a link to a device",
             [](const RecordingFolder &f) {
                 std::filesystem::create_symlink("/dev/full", f.path / "take.ild");
             },
             "Aufnahme nicht möglich: take.ild ist keine gewöhnliche Datei, sondern ein Gerät"},
            {"a socket",
             [](const RecordingFolder &f) {
                 const int s = socket(AF_UNIX, SOCK_STREAM, 0);
                 sockaddr_un address {};
                 address.sun_family = AF_UNIX;
                 const std::string path = f("take.ild");
                 REQUIRE(path.size() < sizeof address.sun_path);
                 std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                 REQUIRE(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
                 close(s);
             },
             "Aufnahme nicht möglich: take.ild ist keine gewöhnliche Datei, sondern ein Socket"},
        };
        for (const Row &row : rows) {
            CAPTURE(std::string(row.name));
            const RecordingFolder folder;
            row.prepare(folder);
            const auto before = folder.contents();
            CallRecorder recorder;
            std::string error;
            CHECK_FALSE(recorder.open(folder("take.ild"), &error));
            CHECK(folder.withoutFolder(error) == row.said);
            CHECK(folder.contents() == before);
        }
    }
}
#endif

// A drive that fills up during a recording (FULL_DRIVE names a folder on one: full_drive.sh). The
// last frame finds room for part of it only, which the system takes: the write of the rest
// fails with the drive's own error, said as a full drive and in the system's own words.
TEST_SUITE("recording-fullDrive")
{
    TEST_CASE("a drive that fills up during a recording is said to be full")
    {
        const char *folder = std::getenv("FULL_DRIVE");
        REQUIRE(folder != nullptr);
#if defined(_WIN32)
        const std::string path = std::string(folder) + "\\aufnahme.ild";
        const std::string systemText = SystemError::Text(ERROR_DISK_FULL);
#else
        const std::string path = std::string(folder) + "/aufnahme.ild";
        const std::string systemText = std::strerror(ENOSPC);
#endif
        IldaWriter writer;
        std::string error;
        REQUIRE_MESSAGE(writer.open(path, &error), error);
        FramePoint points[402] = {};
        IldaWriter::Place place;
        int frames = 0;
        while (frames < 10000 && writer.write(1, points, 402, &place))
            ++frames;
        CHECK(frames > 0);
        CHECK(writer.failure().text == "Aufnahme beendet: Datenträger voll (" + path + ")");
        CHECK(writer.failure().system == systemText);
        writer.finish();
    }
}

// A recording cut by kill -9 or ended by a failure (ILDA_FILE names it): every frame written
// is whole. ILDA_CLOSED=1: the file was finished too, with its totals and closing header.
// ILDA_FRAMES=N: it holds exactly N frames (every one sent).
TEST_SUITE("ilda-cut")
{
    TEST_CASE("the frames of a cut recording read whole")
    {
        const char *path = std::getenv("ILDA_FILE");
        REQUIRE(path != nullptr);
        const bool closed = std::getenv("ILDA_CLOSED") != nullptr;
        size_t rest = 1;
        auto sections = readIlda(path, &rest);
        CHECK(rest == 0);
        if (closed) {
            REQUIRE(!sections.empty());
            CHECK(sections.back().records == 0);
            sections.pop_back();
        }
        CHECK(sections.size() >= 2);
        if (const char *frames = std::getenv("ILDA_FRAMES"))
            CHECK(sections.size() == size_t(std::atoi(frames)));
        for (const auto &s : sections) {
            CHECK(s.records == 402);
            CHECK(s.format == 5);
            CHECK((s.points.back().status & 0x80) != 0);
            if (closed)
                CHECK(s.totalFrames == int(sections.size()));
        }
    }
}
