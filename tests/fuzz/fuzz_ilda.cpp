// A seeded mutation run over ILDA files: each round changes a copy of a file (bytes, header
// fields, formats, lengths, sections dropped or doubled) and reads it. The reader must take or
// refuse every such file with a message, never crash; under the sanitizers, never read or compute
// outside what it may. A figure it takes has 1 to 20001 points in every frame.
//   fuzz_ilda SEED ROUNDS FILE...

#include "IldaReader.h"
#include "Mutator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where a header seems to start: its "ILDA".
std::vector<size_t> headersIn(const Bytes &file)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 32 <= file.size(); ++i) {
        if (file[i] == 'I' && file[i + 1] == 'L' && file[i + 2] == 'D' && file[i + 3] == 'A')
            at.push_back(i);
    }
    return at;
}

void put16(Bytes &file, size_t at, uint16_t value)
{
    file[at] = uint8_t(value >> 8);
    file[at + 1] = uint8_t(value);
}

void mutateOnce(Bytes &file, Mutator &m)
{
    const std::vector<size_t> headers = headersIn(file);
    const size_t header = headers.empty() ? 0 : headers[m.below(headers.size())];
    switch (m.below(7)) {
    case 0: // one byte anywhere
        if (!file.empty())
            file[m.below(file.size())] = m.byte();
        break;
    case 1: // a header's record count, frame number or total
        if (!headers.empty())
            put16(file, header + 24 + 2 * m.below(3), m.uint16());
        break;
    case 2: // a header's format
        if (!headers.empty())
            file[header + 7] = m.oneIn(2) ? uint8_t(m.below(7)) : m.byte();
        break;
    case 3: // cut short
        file.resize(m.below(file.size() + 1));
        break;
    case 4: // a section's start doubled, or left out
        if (!headers.empty()) {
            const size_t length = std::min<size_t>(file.size() - header, 32 + m.below(4096));
            const Bytes part(file.begin() + long(header), file.begin() + long(header + length));
            if (m.oneIn(2))
                file.insert(file.begin() + long(header), part.begin(), part.end());
            else
                file.erase(file.begin() + long(header), file.begin() + long(header + length));
        }
        break;
    case 5: // bytes put in
        file.insert(file.begin() + long(m.below(file.size() + 1)), size_t(1 + m.below(40)),
                    m.byte());
        break;
    default: // a magic spoilt
        if (!headers.empty())
            file[header + m.below(4)] = m.byte();
        break;
    }
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Every frame of a figure taken is one the cards can be given, and is written whole.
bool figureSound(IldaFigure &figure, std::vector<FramePoint> &points)
{
    if (figure.frameCount() == 0)
        return false;
    for (size_t f = 0; f < figure.frameCount(); ++f) {
        const size_t n = figure.pointCount(f);
        if (n < 1 || n > PELOX_MAX_POINTS)
            return false;
        int32_t last = -1;
        figure.writeNextFrame({255, 255, 255}, points.data(), last);
        if (size_t(last) + 1 != n)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Aufruf: fuzz_ilda SEED ROUNDS DATEI...\n");
        return 2;
    }
    const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const long rounds = std::strtol(argv[2], nullptr, 10);
    const char *dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz-ilda-"
        + std::to_string(getpid()) + ".ild";
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    long taken = 0, refused = 0;
    for (int i = 3; i < argc; ++i) {
        const Bytes original = readFile(argv[i]);
        if (original.empty()) {
            std::fprintf(stderr, "fuzz_ilda: %s cannot be read\n", argv[i]);
            return 2;
        }
        Mutator m(seed * 1000003u + uint64_t(i));
        for (long round = 0; round < rounds; ++round) {
            Bytes file = original;
            for (uint64_t k = 1 + m.below(3); k > 0; --k)
                mutateOnce(file, m);
            if (!writeFile(path, file)) {
                std::fprintf(stderr, "fuzz_ilda: %s cannot be written\n", path.c_str());
                return 2;
            }
            IldaFigure figure;
            std::string error;
            if (IldaReader::Read(path, &figure, &error)) {
                ++taken;
                if (!figureSound(figure, points)) {
                    std::fprintf(stderr,
                                 "fuzz_ilda: %s, seed %llu, round %ld: a frame the cards "
                                 "cannot be given was taken (kept in %s)\n",
                                 argv[i], (unsigned long long)seed, round, path.c_str());
                    return 1;
                }
            } else {
                ++refused;
                if (error.empty()) {
                    std::fprintf(stderr,
                                 "fuzz_ilda: %s, seed %llu, round %ld: refused without "
                                 "a message (kept in %s)\n",
                                 argv[i], (unsigned long long)seed, round, path.c_str());
                    return 1;
                }
            }
        }
    }
    std::remove(path.c_str());
    std::printf("fuzz_ilda: seed %llu, %ld files taken, %ld refused\n", (unsigned long long)seed,
                taken, refused);
    return 0;
}
