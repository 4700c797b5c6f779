// The test figure's frames, compared byte for byte.

#include "FrameBuilder.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

using namespace FrameBuilder;

using Checks = QList<QPair<int, int>>; // index, x offset from the centre of the line

namespace {

QByteArray bytesOf(const FramePoint &p)
{
    return QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
}

// The record as the card reads it: X, Y little-endian, colours doubled, eight zero bytes.
QByteArray expectedBytes(int x, int y, int r, int g, int b)
{
    // Low byte first: 0x1234 is stored as 34 12. Each colour fills both halves of its 16-bit
    // field, so 255 gives 0xFFFF and 1 gives 0x0101. Ten bytes are listed; the language zeroes the
    // other eight.
    const char bytes[18] = {char(x % 256), char(x / 256), char(y % 256), char(y / 256), char(r),
                            char(r),       char(g),       char(g),       char(b),       char(b)};
    return QByteArray(bytes, 18);
}

double theta(double degrees)
{
    return 3.14159265 * degrees / 180;
}

} // namespace

class tst_FrameBuilder : public QObject
{
    Q_OBJECT
private slots:
    void recordLayout();
    void frames_data();
    void frames();
    void rounding_data();
    void rounding();
    void angleAccumulates();
};

void tst_FrameBuilder::recordLayout()
{
    static_assert(sizeof(FramePoint) == 18);
    static_assert(offsetof(FramePoint, x) == 0 && offsetof(FramePoint, y) == 2);
    static_assert(offsetof(FramePoint, r) == 4 && offsetof(FramePoint, g) == 6);
    static_assert(offsetof(FramePoint, b) == 8 && offsetof(FramePoint, reserved) == 10);
    FramePoint p;
    // A non-zero pattern first, so that a byte WritePoint leaves unwritten, reserved ones
    // included, fails the comparison.
    std::memset(&p, 0xAA, sizeof p);
    WritePoint(p, 0x1234, 0xABCD, {255, 1, 0});
    QCOMPARE(bytesOf(p), expectedBytes(0x1234, 0xABCD, 255, 1, 0));
    QCOMPARE(p.r, uint16_t(0xFFFF));
    QCOMPARE(p.g, uint16_t(0x0101));
}

void tst_FrameBuilder::frames_data()
{
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("red");
    QTest::addColumn<double>("winkelBefore");
    QTest::addColumn<int>("count");
    QTest::addColumn<Checks>("checks");

    // The line is walked there and back in steps of 100, which makes 2 * (2L / 100 + 1) points: 2
    // for L=0, 402 for L=10000, 8 for L=150.
    QTest::newRow("L=0 two points at the centre")
        << 0 << 100 << 7 << 0.0 << 2 << Checks {{0, 0}, {1, 0}};
    QTest::newRow("L=10000 s=100 from 0")
        << 10000 << 100 << 255 << 0.0 << 402
        << Checks {{0, -10000}, {200, 10000}, {201, 10000}, {401, -10000}};
    // The angle passes a full turn here: 359.95 + 10 / 100 is 360.05, and it must come back
    // unwrapped.
    QTest::newRow("L=150 short last step")
        << 150 << 10 << 1 << 359.95 << 8
        << Checks {{0, -150}, {1, -50}, {2, 50}, {3, 150}, {4, 150}, {5, 50}, {6, -50}, {7, -150}};
}

void tst_FrameBuilder::frames()
{
    QFETCH(int, L);
    QFETCH(int, s);
    QFETCH(int, red);
    QFETCH(double, winkelBefore);
    QFETCH(int, count);
    QFETCH(Checks, checks);

    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = winkelBefore;
    // A value no row expects, so BuildFrame has to set the index itself. It ends on the last
    // point's index, one less than the count.
    int32_t pointIndex = 12345;
    BuildFrame(L, s, {uint8_t(red), 0, 0}, winkel, points.data(), pointIndex);

    const double angle = winkelBefore + s / 100.0;
    QCOMPARE(winkel, angle);
    QCOMPARE(pointIndex, count - 1);
    // The frame is drawn at the angle after the advance. At 1 degree S is 349.05 and y is
    // 52763.95, rounded to 52764.
    const double S = 20000 * std::sin(theta(angle));
    const int y = int(std::nearbyint(20000 * std::cos(theta(angle)) + 32767));
    for (const auto &[index, x] : checks) {
        // Rounded once, after the sum: at 1 degree and offset -10000 that is 23116.05, so 23116.
        // Rounding S beforehand could shift a tie.
        const int X = int(std::nearbyint(S + x + 32767));
        QCOMPARE(bytesOf(points[size_t(index)]), expectedBytes(X, y, red, 0, 0));
    }
    for (int i = 0; i < count; ++i)
        QCOMPARE(int(points[size_t(i)].y), y);
}

void tst_FrameBuilder::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    // Ties go to the even neighbour; rounding half up would give 1 for 0.5 and 3 for 2.5. 2.5001
    // is past the tie.
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("2.5001") << 2.5001 << 3;
}

void tst_FrameBuilder::rounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(RoundHalfEven(value), rounded);
}

void tst_FrameBuilder::angleAccumulates()
{
    double winkel = 0;
    // A speed of 1000 adds 10 degrees per call, so 400 calls reach 4000.
    for (int i = 0; i < 400; ++i)
        AdvanceAngle(winkel, 1000);
    QCOMPARE(winkel, 4000.0); // never wrapped to 360
}

QTEST_APPLESS_MAIN(tst_FrameBuilder)
#include "tst_FrameBuilder.moc"
