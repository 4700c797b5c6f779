#include "IldaReader.h"

#include "SystemError.h"
#include "Utf8File.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using FrameBuilder::Colour;

constexpr size_t HeaderBytes = 32;
constexpr size_t MaxPaletteColours = 256;
constexpr uint8_t Blanked = 0x40;

// The default palette of the ILDA Image Data Transfer Format (revision 011, its table of the 64
// standard colours): what the index of a format-0 or format-1 point means when no colour table
// of the file's own comes before it.
constexpr std::array<Colour, 64> StandardPalette = {{
    {255, 0, 0},     {255, 16, 0},    {255, 32, 0},    {255, 48, 0},    {255, 64, 0},
    {255, 80, 0},    {255, 96, 0},    {255, 112, 0},   {255, 128, 0},   {255, 144, 0},
    {255, 160, 0},   {255, 176, 0},   {255, 192, 0},   {255, 208, 0},   {255, 224, 0},
    {255, 240, 0},   {255, 255, 0},   {224, 255, 0},   {192, 255, 0},   {160, 255, 0},
    {128, 255, 0},   {96, 255, 0},    {64, 255, 0},    {32, 255, 0},    {0, 255, 0},
    {0, 255, 36},    {0, 255, 73},    {0, 255, 109},   {0, 255, 146},   {0, 255, 182},
    {0, 255, 219},   {0, 255, 255},   {0, 227, 255},   {0, 198, 255},   {0, 170, 255},
    {0, 142, 255},   {0, 113, 255},   {0, 85, 255},    {0, 56, 255},    {0, 28, 255},
    {0, 0, 255},     {32, 0, 255},    {64, 0, 255},    {96, 0, 255},    {128, 0, 255},
    {160, 0, 255},   {192, 0, 255},   {224, 0, 255},   {255, 0, 255},   {255, 32, 255},
    {255, 64, 255},  {255, 96, 255},  {255, 128, 255}, {255, 160, 255}, {255, 192, 255},
    {255, 224, 255}, {255, 255, 255}, {255, 224, 224}, {255, 192, 192}, {255, 160, 160},
    {255, 128, 128}, {255, 96, 96},   {255, 64, 64},   {255, 32, 32},
}};

// Where each field of a record sits; -1 where the format has none.
struct RecordLayout
{
    size_t bytes = 0;
    int status = -1; // flags: 0x80 the frame's last point, 0x40 blanked
    int index = -1; // colour index into the table in use
    int blue = -1; // true colour: blue, green, red follow one another
};

bool layoutOf(int format, RecordLayout *layout)
{
    switch (format) {
    case 0: // X, Y, Z, status, colour index
        *layout = {8, 6, 7, -1};
        return true;
    case 1: // X, Y, status, colour index
        *layout = {6, 4, 5, -1};
        return true;
    case 2: // red, green, blue
        *layout = {3, -1, -1, -1};
        return true;
    case 4: // X, Y, Z, status, blue, green, red
        *layout = {10, 6, -1, 7};
        return true;
    case 5: // X, Y, status, blue, green, red
        *layout = {8, 4, -1, 5};
        return true;
    default:
        return false;
    }
}

uint16_t big16(const uint8_t *at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// The file's signed coordinate as the card's unsigned one: -32768 is 0, 0 the centre 32768.
uint16_t deviceCoordinate(const uint8_t *at)
{
    return static_cast<uint16_t>(big16(at) ^ 0x8000u);
}

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

class SectionReader
{
public:
    SectionReader(const std::string &path, IldaFigure &figure)
        : path(path)
        , figure(figure)
    { }

    bool read(std::string *error);

private:
    enum class Step { Section, End, Failed };

    Step readSection();
    bool readRecords(size_t count, const char *what);
    std::string shortReadText(size_t got, size_t wanted, const std::string &what) const;
    void decodePalette(size_t colours);
    void decodeFrame(const RecordLayout &layout, size_t count);
    Step failed(const std::string &what);

    const std::string &path;
    IldaFigure &figure;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::vector<Colour> palette {StandardPalette.begin(), StandardPalette.end()};
    std::vector<uint8_t> bytes; // one section's records, reused
    uint64_t offset = 0; // of the section being read
    std::string message;
};

bool SectionReader::read(std::string *error)
{
    file.reset(Utf8File::Open(path, "rb"));
    if (!file) {
        *error = "Figur " + path + " lässt sich nicht öffnen ("
            + SystemError::Text(SystemError::Last(), path) + ")";
        return false;
    }
    Step step = Step::Section;
    while (step == Step::Section)
        step = readSection();
    if (step == Step::Failed) {
        *error = message;
        return false;
    }
    if (figure.frameCount() == 0) {
        *error = "Figur " + path + " enthält kein Bild";
        return false;
    }
    return true;
}

SectionReader::Step SectionReader::readSection()
{
    uint8_t header[HeaderBytes];
    SystemError::Clear();
    const size_t got = std::fread(header, 1, HeaderBytes, file.get());
    if (got == 0 && !std::ferror(file.get()))
        return Step::End; // the end of the file after a whole section: no closing header
    if (got < HeaderBytes)
        return failed(shortReadText(got, HeaderBytes, "des Abschnittskopfs"));
    if (std::memcmp(header, "ILDA", 4) != 0)
        return failed("kein ILDA-Abschnitt (die Kennung „ILDA“ fehlt)");
    const int format = header[7];
    const size_t records = big16(header + 24);
    if (records == 0)
        return Step::End; // the closing header
    RecordLayout layout;
    if (!layoutOf(format, &layout)) {
        return failed("unbekanntes Format " + std::to_string(format)
                      + " (gelesen werden die Formate 0, 1, 2, 4 und 5)");
    }
    if (format == 2 && records > MaxPaletteColours) {
        return failed("Farbtabelle mit " + std::to_string(records) + " Farben, höchstens "
                      + std::to_string(MaxPaletteColours));
    }
    if (format != 2 && records > size_t(PELOX_MAX_POINTS)) {
        return failed(std::to_string(records) + " Punkte, eine Karte nimmt höchstens "
                      + std::to_string(PELOX_MAX_POINTS));
    }
    if (!readRecords(records * layout.bytes, format == 2 ? "der Farben" : "der Punkte"))
        return Step::Failed;
    if (format == 2)
        decodePalette(records);
    else
        decodeFrame(layout, records);
    offset += HeaderBytes + bytes.size();
    return Step::Section;
}

// The section's records after its header, into bytes; false when they cannot all be read.
bool SectionReader::readRecords(size_t count, const char *what)
{
    bytes.resize(count);
    SystemError::Clear();
    const size_t got = std::fread(bytes.data(), 1, count, file.get());
    if (got == count)
        return true;
    failed(shortReadText(got, count, what));
    return false;
}

// A read that got fewer bytes than it asked for: a read error, or the end of the file.
std::string SectionReader::shortReadText(size_t got, size_t wanted, const std::string &what) const
{
    if (std::ferror(file.get()))
        return "lässt sich nicht lesen (" + SystemError::Text(SystemError::Last(), path) + ")";
    return "Datei endet mitten im Abschnitt: " + std::to_string(got) + " von "
        + std::to_string(wanted) + " Bytes " + what;
}

void SectionReader::decodePalette(size_t colours)
{
    palette.clear();
    for (size_t i = 0; i < colours; ++i) {
        const uint8_t *c = &bytes[3 * i];
        palette.push_back({c[0], c[1], c[2]});
    }
}

void SectionReader::decodeFrame(const RecordLayout &layout, size_t count)
{
    figure.addFrame();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *r = &bytes[layout.bytes * i];
        IldaFigure::Point point;
        point.x = deviceCoordinate(r);
        point.y = deviceCoordinate(r + 2);
        if (r[layout.status] & Blanked)
            point.colour = {};
        else if (layout.blue >= 0)
            point.colour = {r[layout.blue + 2], r[layout.blue + 1], r[layout.blue]};
        else if (r[layout.index] < palette.size())
            point.colour = palette[r[layout.index]];
        figure.addPoint(point);
    }
}

// Names the file, the frame the section is or comes before, and where the section starts.
SectionReader::Step SectionReader::failed(const std::string &what)
{
    message = "Figur " + path + ", Bild " + std::to_string(figure.frameCount()) + " (Byte "
        + std::to_string(offset) + "): " + what;
    return Step::Failed;
}

} // namespace

bool IldaReader::Read(const std::string &path, IldaFigure *figure, std::string *error)
{
    IldaFigure read;
    try {
        if (!SectionReader(path, read).read(error))
            return false;
    } catch (const std::bad_alloc &) {
        *error = "Figur " + path + " ist zu groß für den Speicher";
        return false;
    }
    *figure = std::move(read);
    return true;
}
