#include "BeamRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr float BlankedLevel = 0.12f; // how bright a shown blanked move is, against white
// A pixel a thousandth as bright as the faintest tone is let go: light added to it later could
// not lift it to a tone it would not reach from black.
constexpr float ForgetBelow = 1e-3f / (BeamRenderer::Gain * BeamRenderer::ToneSteps);
} // namespace

BeamRenderer::BeamRenderer(int size)
    : size(size)
    , energy(size_t(3 * size * size), 0.0f)
    , listed(size_t(size * size), 0)
    , changed(0, 0, size, size)
{ }

void BeamRenderer::markChanged(int pixel)
{
    changed |= QRect(pixel % size, pixel / size, 1, 1);
}

// The last faint glow: gone for good, so that no fading is left to do.
void BeamRenderer::clear()
{
    for (const int32_t pixel : lit) {
        std::fill_n(&energy[size_t(3 * pixel)], 3, 0.0f);
        listed[size_t(pixel)] = 0;
        faded.push_back(pixel);
        markChanged(pixel);
    }
    lit.clear();
    peak = 0;
}

void BeamRenderer::decay(double dtSeconds)
{
    if (dark()) {
        if (!lit.empty())
            clear();
        return;
    }
    if (dtSeconds <= 0)
        return;
    const float keep = float(std::exp(-dtSeconds / AfterglowSeconds));
    peak = 0;
    for (size_t i = 0; i < lit.size();) {
        const int32_t pixel = lit[i];
        float *p = &energy[size_t(3 * pixel)];
        p[0] *= keep;
        p[1] *= keep;
        p[2] *= keep;
        markChanged(pixel);
        const float brightest = std::max({p[0], p[1], p[2]});
        if (brightest < ForgetBelow) {
            std::fill_n(p, 3, 0.0f);
            listed[size_t(pixel)] = 0;
            faded.push_back(pixel);
            lit[i] = lit.back();
            lit.pop_back();
            continue;
        }
        peak = std::max(peak, brightest);
        ++i;
    }
}

bool BeamRenderer::allDark(const FramePoint *points, int count)
{
    for (int i = 0; i < count; ++i) {
        if (points[i].r | points[i].g | points[i].b)
            return false;
    }
    return true;
}

void BeamRenderer::addLight(int x, int y, float r, float g, float b)
{
    if (x < 0 || y < 0 || x >= size || y >= size)
        return;
    const int pixel = y * size + x;
    if (!listed[size_t(pixel)]) {
        listed[size_t(pixel)] = 1;
        lit.push_back(pixel);
    }
    float *p = &energy[size_t(3 * pixel)];
    p[0] += r;
    p[1] += g;
    p[2] += b;
    peak = std::max({peak, p[0], p[1], p[2]});
    markChanged(pixel);
}

// The move to point b takes the colour of b, as the card lights it while it travels there.
void BeamRenderer::addMove(const FramePoint &a, const FramePoint &b, double seconds)
{
    float r = b.r / 65535.0f, g = b.g / 65535.0f, bl = b.b / 65535.0f;
    if (r + g + bl == 0) {
        if (!showBlanked)
            return;
        r = g = bl = BlankedLevel;
    }
    const double scale = double(size) / 65536.0;
    const double x0 = a.x * scale, y0 = (65535 - a.y) * scale;
    const double x1 = b.x * scale, y1 = (65535 - b.y) * scale;
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, int(std::ceil(length)));
    const float share = float(seconds / steps);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        addLight(int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), r * share, g * share,
                 bl * share);
    }
}

void BeamRenderer::travel(const FramePoint *points, int count, int rate, double from, double to)
{
    if (count <= 0 || rate <= 0 || to <= from)
        return;
    const double perPoint = 1.0 / rate;
    // Whole passes are drawn once, with the light of all of them.
    const double passes = std::floor((to - from) / count);
    if (passes >= 1) {
        for (int i = 0; i < count; ++i)
            addMove(points[(i + count - 1) % count], points[i], perPoint * passes);
    }
    // The rest, step by step: the move to point k takes the stretch (k - 1, k], and gets the light
    // of the part of it that passed, so that a slow beam rests on its point while it is there.
    const double start = from + passes * count;
    for (auto k = int64_t(std::floor(start)) + 1; double(k - 1) < to; ++k) {
        const double part = std::min(to, double(k)) - std::max(start, double(k - 1));
        if (part <= 0)
            continue;
        const int i = int(k % count);
        addMove(points[(i + count - 1) % count], points[i], perPoint * part);
    }
}

namespace {

// 255 * (1 - exp(-x)) for x = energy * Gain, tabulated: the exponential per pixel and channel
// costs more than everything else the preview does.
constexpr int ToneSteps = BeamRenderer::ToneSteps;
constexpr int ToneEntries = 8 * ToneSteps;

const std::array<uint8_t, ToneEntries + 1> &toneTable()
{
    static const auto table = [] {
        std::array<uint8_t, ToneEntries + 1> t {};
        for (int i = 0; i <= ToneEntries; ++i)
            t[size_t(i)] = uint8_t(std::lround(255.0 * (1.0 - std::exp(-double(i) / ToneSteps))));
        return t;
    }();
    return table;
}

} // namespace

const QImage &BeamRenderer::image() const
{
    const auto &table = toneTable();
    const auto tone = [&table](float e) {
        const float x = std::min(e * Gain * ToneSteps, float(ToneEntries));
        return int(table[size_t(x)]);
    };
    const auto pixelAt = [this](int32_t pixel) -> QRgb & {
        return reinterpret_cast<QRgb *>(cached.scanLine(pixel / size))[pixel % size];
    };
    if (whole) {
        cached = QImage(size, size, QImage::Format_RGB32);
        cached.fill(Qt::black);
        faded.clear();
        whole = false;
    }
    for (const int32_t pixel : faded)
        pixelAt(pixel) = qRgb(0, 0, 0);
    faded.clear();
    for (const int32_t pixel : lit) {
        const float *p = &energy[size_t(3 * pixel)];
        pixelAt(pixel) = qRgb(tone(p[0]), tone(p[1]), tone(p[2]));
    }
    changed = QRect();
    return cached;
}
