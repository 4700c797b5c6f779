// What the simulated cards publish and how the preview draws it: the shared-memory protocol
// against a writer that keeps changing frames, and the beam rendered into an image.

#include "BeamRenderer.h"
#include "FrameBuilder.h"
#include "PeloxSim.h"
#include "SharedCards.h"

#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

// A frame whose every point carries its tag, with a count that follows from the tag.
std::vector<FramePoint> taggedFrame(uint16_t tag)
{
    std::vector<FramePoint> points(size_t(100 + tag % 300), FramePoint {});
    for (auto &p : points) {
        p.x = tag;
        p.y = uint16_t(points.size());
    }
    return points;
}

} // namespace

class tst_Preview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readerNeverSeesTornFrame();
    void lateReaderAndClosedCard();
    void slotLeftHalfWrittenRecovers();
    void defaultFigureDrawsItsLine();
    void blankedPointsDrawNothing();

private:
    std::string name;
};

void tst_Preview::initTestCase()
{
    name = "/pelox-test-preview-" + std::to_string(getpid());
    qputenv("PELOX_SIM_SHM", QByteArray::fromStdString(name));
    qputenv("PELOX_SIM_CARDS", "2");
    PeloxSim_Reset();
}

void tst_Preview::cleanupTestCase()
{
    shm_unlink(name.c_str());
}

void tst_Preview::readerNeverSeesTornFrame()
{
    const int32_t handle = Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (uint16_t tag = 1; !stop; tag = uint16_t(tag % 60000 + 1)) {
            const auto frame = taggedFrame(tag);
            Pelox_StopFrame(
                handle); // so that every frame starts drawing, and is published, at once
            Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 100000, 0, 0);
        }
    });
    SharedCards reader(name);
    int framesSeen = 0;
    QString torn;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300 && torn.isEmpty()) {
        reader.refresh();
        const auto &card = reader.card(1);
        if (!card.newFrame)
            continue;
        ++framesSeen;
        const uint16_t tag = card.points[0].x;
        if (card.view.count != 100 + tag % 300)
            torn = QStringLiteral("count %1 with tag %2").arg(card.view.count).arg(tag);
        for (int i = 0; i < card.view.count && torn.isEmpty(); ++i) {
            if (card.points[size_t(i)].x != tag || card.points[size_t(i)].y != card.view.count)
                torn = QStringLiteral("point %1 of frame %2 is from another frame").arg(i).arg(tag);
        }
    }
    stop = true;
    writer.join();
    QVERIFY2(torn.isEmpty(), qPrintable(torn));
    QVERIFY(framesSeen > 10);
}

void tst_Preview::lateReaderAndClosedCard()
{
    const int32_t handle = Pelox_OpenDevice(2, 0);
    const auto frame = taggedFrame(77);
    QCOMPARE(Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 5000, 0, 0), 0);

    SharedCards late(name); // starts after the frame went out
    late.refresh();
    QVERIFY(late.available());
    QVERIFY(late.writerAlive());
    QCOMPARE(late.card(2).view.state, int32_t(PELOX_SIM_DRAWING));
    QCOMPARE(late.card(2).view.count, int32_t(frame.size()));
    QCOMPARE(late.card(2).view.rate, 5000);
    QCOMPARE(late.card(2).points[0].x, uint16_t(77));

    QCOMPARE(Pelox_CloseDevice(handle), 0);
    late.refresh();
    QCOMPARE(late.card(2).view.state, int32_t(PELOX_SIM_CLOSED));
}

void tst_Preview::slotLeftHalfWrittenRecovers()
{
    // A program that ended in the middle of an update leaves the slot's count odd.
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    QVERIFY(fd >= 0);
    void *memory
        = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    QVERIFY(memory != MAP_FAILED);
    auto *block = static_cast<PeloxShm::Block *>(memory);
    block->cards[1].sequence.store(41);

    const int32_t handle = Pelox_OpenDevice(2, 0); // the next writer's first update
    SharedCards reader(name);
    reader.refresh();
    QCOMPARE(reader.card(2).view.state, int32_t(PELOX_SIM_IDLE));
    QCOMPARE(block->cards[1].sequence.load() % 2, 0u);
    Pelox_CloseDevice(handle);
    munmap(memory, sizeof(PeloxShm::Block));
}

void tst_Preview::defaultFigureDrawsItsLine()
{
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(10000, 100, {255, 0, 0}, winkel, points.data(), last); // 1 degree
    constexpr int Size = 256;
    BeamRenderer renderer(Size);
    renderer.travel(points.data(), last + 1, 5000, 0, 3.0 * (last + 1));
    const QImage image = renderer.image();

    const double scale = Size / 65536.0;
    const int row = int((65535 - points[0].y) * scale);
    const int left = int(points[0].x * scale), right = int(points[200].x * scale);
    for (int x = left + 1; x < right; ++x)
        QVERIFY2(qRed(image.pixel(x, row)) > 100, qPrintable(QString::number(x)));
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qGreen(p) || qBlue(p))
                QFAIL("only red light");
            if (qRed(p) && (std::abs(y - row) > 1 || x < left - 1 || x > right + 1))
                QFAIL(
                    qPrintable(QStringLiteral("light at %1,%2, far from the line").arg(x).arg(y)));
        }
    }
}

void tst_Preview::blankedPointsDrawNothing()
{
    std::vector<FramePoint> points(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(10000, 100, {0, 0, 0}, winkel, points.data(), last);
    QVERIFY(BeamRenderer::allDark(points.data(), last + 1));
    BeamRenderer renderer(128);
    renderer.travel(points.data(), last + 1, 5000, 0, 1000);
    const QImage hidden = renderer.image();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            QCOMPARE(hidden.pixel(x, y) & 0xFFFFFFu, 0u);

    renderer.setShowBlanked(true);
    renderer.travel(points.data(), last + 1, 5000, 1000, 2000);
    const QImage shown = renderer.image();
    int lit = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            lit += (shown.pixel(x, y) & 0xFFFFFFu) != 0;
    QVERIFY(lit > 10);
}

QTEST_GUILESS_MAIN(tst_Preview)
#include "tst_Preview.moc"
