// A card that another program holds, as the simulated cards tell it: the search names the card
// as held by that program, by its name and process, "Starte Ausgabe" on it says why output does not
// start, and once that program has ended the next search opens the card. The other program is this
// test's own binary in its holding role, so that the test runs alike on Linux and, built for
// Windows, under Wine (tests/wine). The simulator is the file PELOX_TEST_LIBRARY names; the block
// is the test's own.

#include "WindowDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr const char *HoldingRole = "halten";
constexpr int WaitMs = 20000;

void useTheSimulator()
{
    Pelox_dll::UseLibraryFile(
        QDir::toNativeSeparators(QString::fromLocal8Bit(qgetenv("PELOX_TEST_LIBRARY")))
            .toStdString());
}

// Opens card 1, says "ready" with its handle, and holds it until standard input closes.
int holdCardOne()
{
    useTheSimulator();
    const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
    std::printf("ready %d\n", int(handle));
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    if (handle != 0)
        Pelox_dll::Pelox_CloseDevice(handle);
    return handle != 0 ? 0 : 1;
}

} // namespace

class tst_CardHeld : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldCardSaid();

private:
    QString block;
};

void tst_CardHeld::initTestCase()
{
#if defined(_WIN32)
    block = QDir::toNativeSeparators(QDir::temp().filePath(
        QStringLiteral("pelox-test-held-%1.block").arg(QCoreApplication::applicationPid())));
#else
    block = QStringLiteral("/pelox-test-held-%1").arg(QCoreApplication::applicationPid());
#endif
    qputenv("PELOX_SIM_SHM", block.toLocal8Bit());
    qputenv("PELOX_SIM_CARDS", "2");
    useTheSimulator();
}

void tst_CardHeld::cleanupTestCase()
{
#if defined(_WIN32)
    QFile::remove(block);
#else
    shm_unlink(block.toLocal8Bit().constData());
#endif
}

void tst_CardHeld::heldCardSaid()
{
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(HoldingRole)});
    QVERIFY2(other.waitForStarted(WaitMs), qPrintable(other.errorString()));
    QByteArray said;
    while (!said.contains('\n') && other.waitForReadyRead(WaitMs))
        said += other.readAllStandardOutput();
    QVERIFY2(said.startsWith("ready ") && !said.startsWith("ready 0"), said.constData());
    const QString process = QString::number(other.processId());
    // The holder by its program's name beside its number: this test's own binary.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();

    WindowDriver w;
    w.click(1);
    QCOMPARE(
        w.status(),
        QStringLiteral("2 Karten gefunden, Karte 1 belegt (%1, Prozess %2)").arg(program, process));
    w.click(3);
    QCOMPARE(w.status(),
             QStringLiteral("Karte 1 ist nicht geöffnet: belegt (%1, Prozess %2)")
                 .arg(program, process));
    QVERIFY(!w.timer()->isActive());
    w.click(2);

    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(WaitMs));
    QCOMPARE(other.exitCode(), 0);
    w.click(1);
    QCOMPARE(w.status(), QStringLiteral("2 Karten gefunden"));
    w.click(2);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], HoldingRole) == 0)
        return holdCardOne();
    QApplication app(argc, argv);
    tst_CardHeld test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CardHeld.moc"
