// ILDA files sent in place of the test figure (--figur). What reaches the card is compared with a
// decoding made here from the format's definition (32-byte big-endian headers; records of format
// 0: X Y Z status index, 1: X Y status index, 2: R G B, 4: X Y Z status B G R, 5: X Y status
// B G R; status 0x40 blanks the point), not with the program's reader.

#include "CardCommands.h"
#include "CoreFixture.h"
#include "IldaReader.h"
#include "LibraryControl.h"
#include "PeloxSim.h"
#include "Pelox_dll.h"
#include "TuningFigure.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Frame = std::vector<FramePoint>;

// The standard 64-colour palette as 0xRRGGBB, from the format's table of default colours.
const uint32_t TestPalette[64] = {
    0xFF0000, 0xFF1000, 0xFF2000, 0xFF3000, 0xFF4000, 0xFF5000, 0xFF6000, 0xFF7000,
    0xFF8000, 0xFF9000, 0xFFA000, 0xFFB000, 0xFFC000, 0xFFD000, 0xFFE000, 0xFFF000,
    0xFFFF00, 0xE0FF00, 0xC0FF00, 0xA0FF00, 0x80FF00, 0x60FF00, 0x40FF00, 0x20FF00,
    0x00FF00, 0x00FF24, 0x00FF49, 0x00FF6D, 0x00FF92, 0x00FFB6, 0x00FFDB, 0x00FFFF,
    0x00E3FF, 0x00C6FF, 0x00AAFF, 0x008EFF, 0x0071FF, 0x0055FF, 0x0038FF, 0x001CFF,
    0x0000FF, 0x2000FF, 0x4000FF, 0x6000FF, 0x8000FF, 0xA000FF, 0xC000FF, 0xE000FF,
    0xFF00FF, 0xFF20FF, 0xFF40FF, 0xFF60FF, 0xFF80FF, 0xFFA0FF, 0xFFC0FF, 0xFFE0FF,
    0xFFFFFF, 0xFFE0E0, 0xFFC0C0, 0xFFA0A0, 0xFF8080, 0xFF6060, 0xFF4040, 0xFF2020,
};

// A file that cannot be opened gives no bytes and no error here. The decoder then returns no
// frames, and it is the callers' minimum counts that notice.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Moves the signed coordinates of the file into the card's unsigned range: -32768 becomes 0, 0
// becomes 32768 and 32767 becomes 65535. Each 8-bit colour is multiplied by 257, so 0x80 becomes
// 32896 and 0xFF the full 65535. The reserved words stay zero from the initialisation.
FramePoint cardPoint(int x, int y, uint32_t rgb)
{
    FramePoint p {};
    p.x = uint16_t(x + 32768);
    p.y = uint16_t(y + 32768);
    p.r = uint16_t(((rgb >> 16) & 0xFF) * 257);
    p.g = uint16_t(((rgb >> 8) & 0xFF) * 257);
    p.b = uint16_t((rgb & 0xFF) * 257);
    return p;
}

// The bytes of one record of a format; 0 for a format not decoded here.
int recordBytes(int format)
{
    // Coordinates take two bytes each, status, index and colour channels one. Formats 0 and 5 both
    // come to 8, as 6 + 1 + 1 and as 4 + 1 + 3, so the size alone does not tell the layout.
    switch (format) {
    case 0:
        return 8;
    case 1:
        return 6;
    case 2:
        return 3;
    case 4:
        return 10;
    case 5:
        return 8;
    default:
        return 0;
    }
}

// The frames of an ILDA file as a card should get them. *unknownFormat is set to the first
// format this decoder does not know (-1 if none); decoding stops there.
std::vector<Frame> decodeIlda(const Bytes &b, int *unknownFormat)
{
    // Neither helper checks the end of the data. The loop makes sure that the whole header, and
    // later all records, are there before they are used.
    const auto be16 = [&](size_t at) { return int(b[at]) << 8 | int(b[at + 1]); };
    // The step through int16_t restores the sign: 0xFFFF is read as -1, not as 65535.
    const auto signed16 = [&](size_t at) { return int(int16_t(uint16_t(be16(at)))); };
    // The palette outlives the section: it holds for all indexed frames that follow, until a
    // format 2 section replaces it.
    std::vector<uint32_t> palette(std::begin(TestPalette), std::end(TestPalette));
    std::vector<Frame> frames;
    *unknownFormat = -1;
    size_t at = 0;
    // Fewer than 32 bytes at the end cannot hold a header and end the decoding without a failure.
    // A section cut in its records does fail, at the size check below.
    while (at + 32 <= b.size()) {
        REQUIRE(std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "ILDA");
        const int format = b[at + 7];
        const int records = be16(at + 24);
        at += 32;
        // A section without records closes the file, so bytes after it are not looked at.
        if (records == 0)
            break;
        const int size = recordBytes(format);
        // Without a record size the start of the next section is unknown, so nothing after this
        // point can be decoded. The frames found so far are still returned.
        if (size == 0) {
            *unknownFormat = format;
            break;
        }
        // Must come before the records are read, since the indexing below is unchecked.
        REQUIRE(at + size_t(records * size) <= b.size());
        if (format == 2) {
            // A colour table replaces the old one as a whole. After a table of two colours, index
            // 2 is out of range even though the standard palette had it.
            palette.clear();
            for (int i = 0; i < records; ++i) {
                const size_t r = at + size_t(3 * i);
                palette.push_back(uint32_t(b[r]) << 16 | uint32_t(b[r + 1]) << 8 | b[r + 2]);
            }
        } else {
            Frame frame;
            const bool threeD = format == 0 || format == 4;
            // The status byte follows the coordinates: after X Y Z at offset 6, after X Y at
            // offset 4. The index or the three colour bytes come right behind it.
            const size_t statusAt = threeD ? 6 : 4;
            for (int i = 0; i < records; ++i) {
                const size_t r = at + size_t(size * i);
                const uint8_t status = b[r + statusAt];
                uint32_t rgb = 0;
                if (format == 4 || format == 5) {
                    const size_t c = r + statusAt + 1; // blue, green, red
                    rgb = uint32_t(b[c + 2]) << 16 | uint32_t(b[c + 1]) << 8 | b[c];
                } else if (b[r + statusAt + 1] < palette.size()) {
                    rgb = palette[b[r + statusAt + 1]];
                }
                // Tested after the colour is found, so blanking wins over any colour. The point
                // itself stays in the frame, and other status bits such as 0x80 change nothing.
                if (status & 0x40)
                    rgb = 0;
                frame.push_back(cardPoint(signed16(r), signed16(r + 2), rgb));
            }
            frames.push_back(frame);
        }
        at += size_t(records * size);
    }
    return frames;
}

// For recordings, which must be decodable to the end: an unknown format fails the test here
// instead of giving a shorter list of frames.
std::vector<Frame> decodeIlda(const std::string &path)
{
    int unknown = -1;
    const auto frames = decodeIlda(readFile(path), &unknown);
    REQUIRE(unknown == -1);
    return frames;
}

// The card's words of one point, as a string for comparing.
std::string words(const FramePoint &p)
{
    std::string text = std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.r)
        + " " + std::to_string(p.g) + " " + std::to_string(p.b);
    // Reserved words appear only when they are not zero, so a normal point reads as five numbers
    // and a stray reserved word still makes the comparison fail.
    for (uint16_t word : p.reserved) {
        if (word != 0)
            text += " reserved " + std::to_string(word);
    }
    return text;
}

// Where the frame sent differs from the one expected, or "" where it does not.
std::string difference(const Frame &sent, const Frame &expected)
{
    // The sizes are compared first because the loop indexes both frames with one counter. Of
    // several differing points just the first is named.
    if (sent.size() != expected.size())
        return std::to_string(sent.size()) + " points, expected " + std::to_string(expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        if (words(sent[i]) != words(expected[i]))
            return "point " + std::to_string(i) + ": " + words(sent[i]) + ", expected "
                + words(expected[i]);
    }
    return "";
}

// --- Files made here -------------------------------------------------------------------------

void put16(Bytes &b, int value)
{
    // High byte first, and negative values in two's complement: -5 is written as 0xFF 0xFB.
    b.push_back(uint8_t((value >> 8) & 0xFF));
    b.push_back(uint8_t(value & 0xFF));
}

// Writes the 32 header bytes alone. The caller must append exactly as many records as it
// announced, unless the test wants a broken section.
void header(Bytes &b, int format, int records)
{
    const char text[] = "ILDA\0\0\0";
    // Seven bytes, the signature and three zeros, without the terminator of the literal. This puts
    // the format at offset 7 and, after the 16 name bytes, the record count at offset 24, where
    // the decoder looks for them.
    b.insert(b.end(), text, text + 7);
    b.push_back(uint8_t(format));
    b.insert(b.end(), 16, uint8_t(' ')); // frame and company name
    put16(b, records);
    put16(b, 0); // frame number
    put16(b, 0); // total frames
    b.push_back(0); // projector
    b.push_back(0);
}

void indexed(Bytes &b, bool threeD, int x, int y, uint8_t status, uint8_t index)
{
    put16(b, x);
    put16(b, y);
    // Z is not zero, so a reader that skipped the wrong number of bytes would get a different
    // status or colour.
    if (threeD)
        put16(b, 1234);
    b.push_back(status);
    b.push_back(index);
}

void trueColour(Bytes &b, bool threeD, int x, int y, uint8_t status, uint32_t rgb)
{
    put16(b, x);
    put16(b, y);
    if (threeD)
        put16(b, -5);
    b.push_back(status);
    // The lowest byte goes first, which gives blue, green, red: 0x123456 is written as 56 34 12.
    b.push_back(uint8_t(rgb));
    b.push_back(uint8_t(rgb >> 8));
    b.push_back(uint8_t(rgb >> 16));
}

// Replaces a file of the same name. The caller removes it after use.
std::string tempFile(const char *name, const Bytes &bytes)
{
    const char *dir = std::getenv("TMPDIR");
#if defined(_WIN32)
    if (!dir)
        dir = std::getenv("TEMP");
#endif
    const std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

struct Read
{
    bool ok = false;
    IldaFigure figure;
    std::string error;
};

// The file is gone when this returns, so the figure has to hold all its points itself.
Read readBytes(const Bytes &bytes)
{
    const std::string path = tempFile("pelox-figur-test.ild", bytes);
    Read r;
    r.ok = IldaReader::Read(path, &r.figure, &r.error);
    std::remove(path.c_str());
    return r;
}

// The directory is fixed when the tests are built, through a macro.
std::string sampleDir()
{
    return PELOX_ILDA_SAMPLES;
}

} // namespace

TEST_SUITE("figure")
{
    TEST_CASE("formats 0, 1, 4 and 5, with the standard palette and the file's own")
    {
        // One file holds the four frame formats with a colour table between them, so the same
        // indices are looked up first in the standard palette and then in the file's table.
        Bytes b;
        header(b, 1, 4); // 2D indexed, before any colour table: the standard palette
        indexed(b, false, -32768, 32767, 0x00, 0); // red
        indexed(b, false, 0, -1, 0x00, 40); // blue
        indexed(b, false, 100, 200, 0x40, 24); // blanked green
        indexed(b, false, 1, 2, 0x80, 64); // beyond the 64 colours: dark
        header(b, 2, 2); // a colour table of two
        b.insert(b.end(), {10, 20, 30, 1, 2, 3});
        header(b, 0, 3); // 3D indexed: the file's table; Z dropped
        indexed(b, true, 5, 6, 0x00, 1);
        indexed(b, true, 7, 8, 0x00, 0);
        indexed(b, true, 9, 10, 0x80, 2); // beyond the file's table
        header(b, 4, 2); // 3D true colour
        trueColour(b, true, -3, 3, 0x00, 0x123456);
        trueColour(b, true, 4, -4, 0xC0, 0xFFFFFF); // blanked, last
        header(b, 5, 1); // 2D true colour
        trueColour(b, false, 32767, -32768, 0x80, 0xFF0080);
        header(b, 0, 0); // the closing header; what follows is not read
        b.insert(b.end(), {1, 2, 3});

        const Read r = readBytes(b);
        REQUIRE_MESSAGE(r.ok, r.error);
        REQUIRE(r.figure.frameCount() == 4);
        // The words follow from the shift by 32768 and the factor 257. The point (100, 200)
        // becomes 32868 32968, the table colour 10, 20, 30 becomes 2570 5140 7710, and 0x123456
        // becomes 4626 13364 22102. The third section, the colour table, counts as no frame, hence
        // four rows.
        const std::vector<std::vector<std::string>> expected = {
            {"0 65535 65535 0 0", "32768 32767 0 0 65535", "32868 32968 0 0 0",
             "32769 32770 0 0 0"},
            {"32773 32774 257 514 771", "32775 32776 2570 5140 7710", "32777 32778 0 0 0"},
            {"32765 32771 4626 13364 22102", "32772 32764 0 0 0"},
            {"65535 0 65535 0 32896"},
        };
        // Room for the longest of these frames, which has four points.
        FramePoint points[4];
        int32_t last = -1;
        // A copy, because writing a frame moves the figure on to its next one and the result read
        // is const.
        IldaFigure figure = r.figure;
        for (size_t f = 0; f < expected.size(); ++f) {
            CAPTURE(f);
            figure.writeNextFrame({255, 255, 255}, points, last);
            // last is the index of the last point, not the count, and must be checked before the
            // points are compared.
            REQUIRE(last + 1 == int32_t(expected[f].size()));
            for (size_t i = 0; i < expected[f].size(); ++i)
                CHECK(words(points[i]) == expected[f][i]);
        }
        CHECK(figure.nextFrame() == 0); // from the first again
    }

    TEST_CASE("the colour sliders set each channel's maximum")
    {
        IldaFigure figure;
        figure.addFrame();
        figure.addPoint({1, 2, {255, 100, 7}});
        struct Row
        {
            const char *name;
            FrameBuilder::Colour maxima;
            const char *words;
        };
        // A channel is scaled by maximum / 255, rounded, and then doubled into the word. At 128
        // the value 100 gives 50.2, so 50 * 257 = 12850, and 7 gives 3.5137, so 4 * 257 = 1028. In
        // the last row blue comes to 7 / 255 and rounds to 0.
        const Row rows[] = {
            {"255: the file's colour", {255, 255, 255}, "1 2 65535 25700 1799"},
            {"0: off", {0, 0, 0}, "1 2 0 0 0"},
            {"128: about half, to the nearest", {128, 128, 128}, "1 2 32896 12850 1028"},
            {"each channel its own", {255, 0, 1}, "1 2 65535 0 0"},
        };
        for (const Row &row : rows) {
            CAPTURE(row.name);
            FramePoint point {};
            int32_t last = -1;
            // The figure has a single frame, so each call starts over with it and the rows do not
            // affect each other.
            figure.writeNextFrame(row.maxima, &point, last);
            CHECK(last == 0);
            CHECK(words(point) == row.words);
        }
    }

    TEST_CASE("a file the cards cannot be given is said with its file, frame and fault")
    {
        // 32 header bytes and one record of 6 make 38 bytes. A section put behind it therefore
        // starts at byte 38, the position the messages below must name.
        Bytes oneFrame;
        header(oneFrame, 1, 1);
        indexed(oneFrame, false, 0, 0, 0x80, 0);
        Bytes biggest, tooBig;
        header(biggest, 5, 20001);
        header(tooBig, 5, 20002);
        // Both files are filled completely, so that the larger one can fail for its point count
        // alone and not for missing bytes.
        for (int i = 0; i < 20002; ++i) {
            if (i < 20001)
                trueColour(biggest, false, i % 100, 0, 0, 0xFFFFFF);
            trueColour(tooBig, false, i % 100, 0, 0, 0xFFFFFF);
        }
        // Takes the first part by value, so oneFrame can be used again for the next file.
        const auto then = [&](Bytes b, const Bytes &more) {
            b.insert(b.end(), more.begin(), more.end());
            return b;
        };
        Bytes format3, palette300, endOnly, paletteOnly, notIlda = then(oneFrame, {'J', 'U'});
        header(format3, 3, 2);
        format3.insert(format3.end(), {1, 2, 3, 4, 5, 6});
        header(palette300, 2, 300);
        // 300 colours of three bytes: the table is complete, and its size is the sole reason to
        // refuse it.
        palette300.insert(palette300.end(), 900, 0);
        header(endOnly, 1, 0);
        header(paletteOnly, 2, 1);
        paletteOnly.insert(paletteOnly.end(), {1, 2, 3});
        // Filled up to a whole header of 32 bytes. With just the two letters the file would count
        // as cut in its header, not as having a wrong signature.
        notIlda.resize(oneFrame.size() + 32, 0);
        const Bytes twoFrames = then(oneFrame, oneFrame);
        // Two frames are 76 bytes. Without the last 30 there are 46, which leaves 8 bytes of the
        // second header. Without the last one, 5 of the 6 bytes of its point remain.
        const Bytes cutHeader(twoFrames.begin(), twoFrames.end() - 30);
        const Bytes cutPoints(twoFrames.begin(), twoFrames.end() - 1);

        struct Row
        {
            const char *name;
            Bytes bytes;
            const char *error; // after "Figur PATH"
        };
        // The frame number counts from 0, so the faulty section behind one good frame is number 1.
        // Files that are well formed but hold no frame get a message without a position.
        const std::vector<Row> rows = {
            {"a frame of 20002 points", then(oneFrame, tooBig),
             ", Bild 1 (Byte 38): 20002 Punkte, eine Karte nimmt höchstens 20001"},
            {"a section cut in its header", cutHeader,
             ", Bild 1 (Byte 38): Datei endet mitten im Abschnitt: 8 von 32 Bytes des "
             "Abschnittskopfs"},
            {"a section cut in its points", cutPoints,
             ", Bild 1 (Byte 38): Datei endet mitten im Abschnitt: 5 von 6 Bytes der Punkte"},
            {"an unknown format", then(oneFrame, format3),
             ", Bild 1 (Byte 38): unbekanntes Format 3 (gelesen werden die Formate 0, 1, 2, 4 "
             "und 5)"},
            {"a colour table of more than 256", then(oneFrame, palette300),
             ", Bild 1 (Byte 38): Farbtabelle mit 300 Farben, höchstens 256"},
            {"a section that is not ILDA", notIlda,
             ", Bild 1 (Byte 38): kein ILDA-Abschnitt (die Kennung „ILDA“ fehlt)"},
            {"an empty file", {}, " enthält kein Bild"},
            {"only the closing header", endOnly, " enthält kein Bild"},
            {"only a colour table", paletteOnly, " enthält kein Bild"},
        };
        for (const Row &row : rows) {
            CAPTURE(row.name);
            const std::string path = tempFile("pelox-figur-bad.ild", row.bytes);
            IldaFigure figure;
            std::string error;
            CHECK_FALSE(IldaReader::Read(path, &figure, &error));
            CHECK(error == "Figur " + path + row.error);
            std::remove(path.c_str());
        }

        // The largest permitted frame is read, so the limit lies exactly between 20001 and 20002.
        const Read most = readBytes(biggest);
        CHECK(most.ok);
        CHECK(most.figure.pointCount(0) == 20001);

        IldaFigure figure;
        std::string error;
        // Writing the file and removing it again gives a path in an existing directory where no
        // file is left.
        const std::string missing = tempFile("pelox-figur-missing.ild", {});
        std::remove(missing.c_str());
        CHECK_FALSE(IldaReader::Read(missing, &figure, &error));
        // Just the start is compared, as the reason in the brackets is not fixed by this test.
        CHECK(error.find("Figur " + missing + " lässt sich nicht öffnen (") == 0);
    }
}

namespace {

// The simulated cards on their manual clock, which the event pump advances with the stub
// counter; the card commands with a window of plain variables.
struct SimulatedCards
{
    SimulatedCards()
    {
        REQUIRE(sim.loaded());
        sim.function<void (*)()>("PeloxSim_Reset")();
        sim.function<void (*)(int32_t)>("PeloxSim_UseManualClock")(1);
        ResetProgramState();
    }
    // Takes back the manual clock of the constructor. The body runs before the members are
    // destroyed, so the library is still loaded.
    ~SimulatedCards() { sim.function<void (*)(int32_t)>("PeloxSim_UseManualClock")(0); }

    // The frame card 1 took last.
    Frame lastFrame() const
    {
        // The buffer has room for the longest frame and is then cut to the number of points the
        // library reports.
        Frame frame(PELOX_MAX_POINTS);
        frame.resize(size_t(getLastFrame(1, frame.data(), PELOX_MAX_POINTS)));
        return frame;
    }
    PeloxSimCardStats stats() const
    {
        PeloxSimCardStats s {};
        getStats(1, &s);
        return s;
    }

    // Declared before the function pointers, since members are initialised in this order and the
    // pointers are looked up in it. It is destroyed after them and after the commands.
    LibraryControl sim;
    const decltype(&PeloxSim_GetLastFrame) getLastFrame
        = sim.function<decltype(&PeloxSim_GetLastFrame)>("PeloxSim_GetLastFrame");
    const decltype(&PeloxSim_GetCardStats) getStats
        = sim.function<decltype(&PeloxSim_GetCardStats)>("PeloxSim_GetCardStats");
    const decltype(&PeloxSim_AdvanceClock) advance
        = sim.function<decltype(&PeloxSim_AdvanceClock)>("PeloxSim_AdvanceClock");
    FakeView view;
    // The pump refers to this object through its address, so the object must stay where it was
    // made.
    CardCommands commands {
        view, CardPlatform {[this] { pump(); }, {StubCounter::read, StubCounter::frequency}}};
    double Winkel = 0;
    int16_t Buffer = 0;
    int32_t Buffer2 = 0;

private:
    void pump()
    {
        // Both clocks move by the same amount. If one stood still, the time the commands measure
        // and the time in which the card plays its frames would drift apart.
        StubCounter::ns += Ms;
        advance(Ms);
    }
};

} // namespace

TEST_SUITE("simulator")
{
    TEST_CASE("every ILDA file of the Debian package reaches the card frame by frame as decoded")
    {
        std::vector<std::string> paths;
        for (const auto &entry : std::filesystem::directory_iterator(sampleDir()))
            paths.push_back(entry.path().string());
        // The directory gives its entries in no particular order. Sorting makes every run take the
        // files in the same one.
        std::sort(paths.begin(), paths.end());
        // Without this an empty directory would pass, since the loop would have nothing to
        // compare.
        REQUIRE_MESSAGE(paths.size() >= 10, "tools/install-deps.sh test installs laserboy-indep");
        size_t filesSent = 0;
        for (const std::string &path : paths) {
            CAPTURE(path);
            int unknownFormat = -1;
            const std::vector<Frame> frames = decodeIlda(readFile(path), &unknownFormat);
            IldaFigure figure;
            std::string error;
            const bool read = IldaReader::Read(path, &figure, &error);
            if (unknownFormat >= 0) {
                // A section of a format outside the published frame formats ends the reading.
                CHECK_FALSE(read);
                CHECK(error.find("unbekanntes Format " + std::to_string(unknownFormat))
                      != std::string::npos);
                // A refused file is not counted in filesSent, so the check at the end asks for ten
                // files that were really played.
                continue;
            }
            REQUIRE_MESSAGE(read, error);
            REQUIRE(figure.frameCount() == frames.size());

            // New for each file: the constructor resets the simulator, so the count of accepted
            // frames starts at 0 again and must be k + 1 after tick k.
            SimulatedCards cards;
            cards.commands.UseFigure(figure);
            cards.commands.Search();
            cards.commands.Start();
            TickSettings settings;
            settings.halfLength = 150; // no effect on a file's frames, nor the angle step
            settings.angleStep = 1000;
            settings.colour = {255, 255, 255};
            settings.scanRate = 30000;
            // Once through, and the first frame again after the last.
            for (size_t k = 0; k <= frames.size(); ++k) {
                CAPTURE(k);
                cards.commands.Tick(settings, {cards.Winkel, cards.Buffer, cards.Buffer2});
                const Frame sent = cards.lastFrame();
                // Each tick must hand over exactly one frame. Without this check an earlier frame
                // could still be the last one and be compared in its place.
                REQUIRE(cards.stats().framesAccepted == int64_t(k + 1));
                REQUIRE(cards.stats().lastRate == 30000);
                const Frame &expected = frames[k % frames.size()];
                REQUIRE(difference(sent, expected) == "");
            }
            // The test figure would have gone on by 10 degrees with every tick at this angle step.
            // A file leaves the angle alone.
            CHECK(cards.Winkel == 0);

            // Green at 0 turns that channel off; red and blue at 255 stay as in the file.
            settings.colour = {255, 0, 255};
            cards.commands.Tick(settings, {cards.Winkel, cards.Buffer, cards.Buffer2});
            // The loop made one tick more than there are frames, so the next frame is the second
            // one, or the first again if the file has just one.
            Frame expected = frames[(frames.size() + 1) % frames.size()];
            for (FramePoint &p : expected)
                p.g = 0;
            CHECK(difference(cards.lastFrame(), expected) == "");
            cards.commands.Stop();
            cards.commands.Close();
            CHECK(cards.stats().state == PELOX_SIM_CLOSED);
            ++filesSent;
        }
        CHECK(filesSent >= 10);
    }
}

// A recording of the window's output played back with --figur and recorded again
// (ILDA_RECORDED, ILDA_REPLAYED): the same points and colours, frame after frame.
TEST_SUITE("ilda-replay")
{
    TEST_CASE("a recording played back sends what was recorded")
    {
        // The paths come from the environment. Where one is missing, the test fails instead of
        // passing unseen.
        const char *recorded = std::getenv("ILDA_RECORDED");
        const char *replayed = std::getenv("ILDA_REPLAYED");
        REQUIRE(recorded != nullptr);
        REQUIRE(replayed != nullptr);
        const auto original = decodeIlda(recorded);
        const auto again = decodeIlda(replayed);
        // With a single frame, a player stuck on its first one could not be told from a correct
        // one.
        REQUIRE(original.size() >= 2);
        // Past the last recorded frame, so that the return to the first one shows.
        REQUIRE(again.size() > original.size());
        for (size_t k = 0; k < again.size(); ++k) {
            CAPTURE(k);
            // With three recorded frames, the fourth one played back is compared with the first
            // again.
            const Frame &expected = original[k % original.size()];
            CHECK(difference(again[k], expected) == "");
        }
        // Not all dark: the colours were there to be compared.
        bool lit = false;
        for (const FramePoint &p : original[0])
            lit = lit || p.r != 0 || p.g != 0 || p.b != 0;
        CHECK(lit);
    }
}

TEST_SUITE("ilda-tuning")
{
    TEST_CASE("a recording of the tuning figure holds it in every frame, in the sliders' colours")
    {
        const char *recorded = std::getenv("ILDA_RECORDED");
        const char *green = std::getenv("ILDA_GREEN");
        const char *blue = std::getenv("ILDA_BLUE");
        REQUIRE(recorded != nullptr);
        REQUIRE(green != nullptr);
        REQUIRE(blue != nullptr);
        const auto frames = decodeIlda(recorded);
        REQUIRE(frames.size() >= 2);
        IldaFigure figure = TuningFigure::Build();
        // Red at 255 as well: the figure has none, so none is sent.
        Frame expected(TuningFigure::Points);
        int32_t last = -1;
        figure.writeNextFrame({255, uint8_t(std::atoi(green)), uint8_t(std::atoi(blue))},
                              expected.data(), last);
        for (size_t k = 0; k < frames.size(); ++k) {
            CAPTURE(k);
            CHECK(difference(frames[k], expected) == "");
        }
    }
}
