// The simulated cards' shared block: a card belongs to one program whatever else the programs
// do (a reader closing its descriptor, programs ending while others start, cards above 10), and
// a block that is not this user's own, or not of this layout, is neither used nor changed.

#include "OtherProgram.h"
#include "PeloxShm.h"
#include "PeloxSim.h"
#include "SharedCards.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr off_t BlockSize = off_t(sizeof(PeloxShm::Block));

QString blockName(const char *what)
{
    return QStringLiteral("/pelox-test-%1-%2").arg(QLatin1String(what)).arg(getpid());
}

// Makes a block under the name as another program or user might: any mode, size and header,
// the rest a pattern. Returns its descriptor, or -1.
int makeBlock(const std::string &name, mode_t mode, off_t size, uint32_t magic, uint32_t version)
{
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 || fchmod(fd, mode) != 0 || ftruncate(fd, size) != 0)
        return -1;
    if (size == 0)
        return fd;
    void *memory = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        return -1;
    std::memset(memory, 0xA5, size_t(size));
    const uint32_t header[2] = {magic, version};
    std::memcpy(memory, header, std::min(sizeof header, size_t(size)));
    munmap(memory, size_t(size));
    return fd;
}

// A process that has a block mapped, as a preview of another program would: it tells whether
// the block's size, mode or bytes changed since, without touching a mapping that shrank.
struct WatchedBlock
{
    int fd = -1;
    struct stat before
    {
    };
    void *memory = MAP_FAILED;
    QByteArray bytes;

    explicit WatchedBlock(const std::string &name)
    {
        fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0 || fstat(fd, &before) != 0 || before.st_size == 0)
            return;
        memory = mmap(nullptr, size_t(before.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (memory != MAP_FAILED)
            bytes = QByteArray(static_cast<const char *>(memory), int(before.st_size));
    }
    ~WatchedBlock()
    {
        if (memory != MAP_FAILED)
            munmap(memory, size_t(before.st_size));
        if (fd >= 0)
            close(fd);
    }
    QString change() const
    {
        struct stat now
        {
        };
        if (fd < 0 || fstat(fd, &now) != 0)
            return QStringLiteral("the block is not open");
        if (now.st_size != before.st_size)
            return QStringLiteral("size %1, was %2").arg(now.st_size).arg(before.st_size);
        if (now.st_mode != before.st_mode || now.st_uid != before.st_uid)
            return QStringLiteral("mode or owner changed");
        if (before.st_size != 0
            && std::memcmp(memory, bytes.constData(), size_t(before.st_size)) != 0)
            return QStringLiteral("its bytes were written");
        return QString();
    }
};

// The ids of an unprivileged user of this machine.
struct User
{
    uid_t uid = 0;
    gid_t gid = 0;
};

bool findUser(const char *name, User &user)
{
    const passwd *entry = getpwnam(name);
    if (!entry || entry->pw_uid == 0)
        return false;
    user = {entry->pw_uid, entry->pw_gid};
    return true;
}

// A child process as another user, for the tests that run as root: forked, given that user's
// ids, then the body runs (and execs or waits to be killed). Its output comes back by pipes.
class UserProcess
{
public:
    template<typename Body> UserProcess(const User &user, Body body)
    {
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            closefrom(3); // nothing of this process's own, its shared block included
            if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
                _exit(126);
            body();
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
    }
    ~UserProcess()
    {
        stop();
        close(outFd);
        close(errFd);
    }
    bool ready()
    {
        QElapsedTimer clock;
        clock.start();
        while (!lines.contains(QLatin1String("ready")) && clock.elapsed() < 5000) {
            pollfd p {outFd, POLLIN, 0};
            char buffer[256];
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(outFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            lines += QString::fromLatin1(buffer, int(n));
        }
        return lines.contains(QLatin1String("ready"));
    }
    // Kills it, and returns all it wrote on standard error.
    QString killForErrors()
    {
        stop();
        QByteArray all;
        char buffer[256];
        for (ssize_t n; (n = read(errFd, buffer, sizeof buffer)) > 0;)
            all.append(buffer, int(n));
        return QString::fromLocal8Bit(all);
    }
    QString lines; // standard output up to "ready"

private:
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

// sim_writer's command line and environment, made before the fork: the child only execs.
struct WriterCommand
{
    std::vector<std::string> strings;
    std::vector<char *> argv, envp;

    WriterCommand(const QString &block, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELOX_SIM_SHM"), block);
        env.insert(QStringLiteral("PELOX_SIM_CARDS"), QStringLiteral("2"));
        const QStringList words
            = QStringList(QCoreApplication::applicationDirPath() + QStringLiteral("/sim_writer"))
            + arguments;
        const QStringList variables = env.toStringList();
        for (const QString &s : words + variables)
            strings.push_back(s.toStdString());
        for (size_t i = 0; i < strings.size(); ++i)
            (i < size_t(words.size()) ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
    void exec() const { execve(argv[0], argv.data(), envp.data()); }
};

QString refusalLine(const QString &block, const QString &why)
{
    return QStringLiteral("not using the shared block %1: %2;").arg(block, why);
}

} // namespace

class tst_SharedBlock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readerInTheSameProcessKeepsTheLocks();
    void newBlockIsPrivate();
    void blockNotOurs_data();
    void blockNotOurs();
    void unfinishedBlockIsMadeAnew_data();
    void unfinishedBlockIsMadeAnew();
    void plantedNameIsRefusedAtOnce_data();
    void plantedNameIsRefusedAtOnce();
    void blockOfAnotherUser_data();
    void blockOfAnotherUser();
    void programsEndingWhileOthersStart();
    void cardsAboveTen();

private:
    QString name; // this process's own block
};

void tst_SharedBlock::initTestCase()
{
    name = blockName("same-process");
    qputenv("PELOX_SIM_SHM", name.toLocal8Bit());
    qputenv("PELOX_SIM_CARDS", "2");
    PeloxSim_Reset();
}

void tst_SharedBlock::cleanupTestCase()
{
    shm_unlink(name.toStdString().c_str());
}

// A reader in the owning process (a benchmark, a test) maps the block and closes its
// descriptor again: the card stays this process's.
void tst_SharedBlock::readerInTheSameProcessKeepsTheLocks()
{
    const int32_t handle = Pelox_OpenDevice(1, 0);
    QVERIFY(handle != 0);
    {
        SharedCards reader(name.toStdString());
        reader.refresh();
        QVERIFY(reader.programRunning());
        QCOMPARE(reader.card(1).holder, int(getpid())); // seen by its lock, as from outside
    }
    const int other = shm_open(name.toStdString().c_str(), O_RDONLY | O_CLOEXEC, 0);
    QVERIFY(other >= 0);
    close(other);

    {
        OtherProgram second(name, {QStringLiteral("hold"), QStringLiteral("1")});
        QVERIFY(second.ready());
        QCOMPARE(second.handleOf(1), 0);
    }
    QCOMPARE(Pelox_CloseDevice(handle), 0);
    OtherProgram third(name, {QStringLiteral("hold"), QStringLiteral("1")});
    QVERIFY(third.ready());
    QVERIFY2(third.handleOf(1) > 0, qPrintable(third.lines));
}

// Made with mode 0600 whatever the umask, with this layout's version in its default name too.
void tst_SharedBlock::newBlockIsPrivate()
{
    const QString block = blockName("private");
    const BlockRemover remover {block};
    const mode_t umaskBefore = umask(0);
    OtherProgram program(block, {QStringLiteral("hold"), QStringLiteral("1")});
    const bool ready = program.ready();
    umask(umaskBefore);
    QVERIFY(ready);
    WatchedBlock made(block.toStdString());
    QCOMPARE(made.before.st_uid, geteuid());
    QCOMPARE(made.before.st_mode & 07777, mode_t(0600));
    QCOMPARE(made.before.st_size, BlockSize);

    qunsetenv("PELOX_SIM_SHM");
    const std::string defaultName = PeloxShm::DefaultName();
    qputenv("PELOX_SIM_SHM", name.toLocal8Bit());
    QCOMPARE(QString::fromStdString(defaultName),
             QStringLiteral("/pelox-sim-v%1-%2").arg(PeloxShm::Version).arg(geteuid()));
}

void tst_SharedBlock::blockNotOurs_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<uint>("magic");
    QTest::addColumn<uint>("version");
    QTest::addColumn<QString>("why");
    const uint magic = PeloxShm::Magic, version = PeloxShm::Version;
    const QString sizeWhy = QStringLiteral("it has %1 bytes, not %2");
    QTest::newRow("group may read it") << 0640 << qint64(BlockSize) << magic << version
                                       << QStringLiteral("its mode 0640 lets other users in");
    QTest::newRow("others may write it") << 0602 << qint64(BlockSize) << magic << version
                                         << QStringLiteral("its mode 0602 lets other users in");
    QTest::newRow("larger, and mapped by another process")
        << 0600 << qint64(BlockSize + 65536) << magic << version
        << sizeWhy.arg(BlockSize + 65536).arg(BlockSize);
    QTest::newRow("smaller") << 0600 << qint64(BlockSize / 2) << magic << version
                             << sizeWhy.arg(BlockSize / 2).arg(BlockSize);
    QTest::newRow("not a block of the cards")
        << 0600 << qint64(BlockSize) << magic + 1 << version
        << QStringLiteral("it is no block of the simulated cards (wrong magic)");
    QTest::newRow("an older layout")
        << 0600 << qint64(BlockSize) << magic << version - 1
        << QStringLiteral("its layout version is %1, not %2").arg(version - 1).arg(version);
    QTest::newRow("left unfinished, and of another mode than ours")
        << 0400 << qint64(0) << magic << version
        << QStringLiteral("its maker left it unfinished (0 bytes)");
}

// Such a block is left as it is: the programs run as with PELOX_SIM_SHM=off (each has its cards
// to itself, unseen), each says once why, and the preview does not show it.
void tst_SharedBlock::blockNotOurs()
{
    QFETCH(int, mode);
    QFETCH(qint64, size);
    QFETCH(uint, magic);
    QFETCH(uint, version);
    QFETCH(QString, why);
    const QString block = blockName("not-ours");
    const BlockRemover remover {block};
    const int fd = makeBlock(block.toStdString(), mode_t(mode), off_t(size), magic, version);
    QVERIFY(fd >= 0);
    close(fd);
    const WatchedBlock watched(block.toStdString());

    OtherProgram first(block, {QStringLiteral("hold"), QStringLiteral("2")});
    OtherProgram second(block, {QStringLiteral("hold"), QStringLiteral("2")});
    QVERIFY(first.ready());
    QVERIFY(second.ready());
    QVERIFY2(watched.change().isEmpty(), qPrintable(watched.change()));
    QVERIFY2(first.handleOf(1) > 0 && second.handleOf(1) > 0,
             qPrintable(first.lines + second.lines));
    const QString errors = first.killForErrors();
    QVERIFY2(errors.count(refusalLine(block, why)) == 1, qPrintable(errors));
    QCOMPARE(errors.count(QLatin1String("shared block")), 1);

    SharedCards preview(block.toStdString());
    preview.refresh();
    QVERIFY(!preview.available());
}

void tst_SharedBlock::unfinishedBlockIsMadeAnew_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("held"); // another process holds a lock on the block
    QTest::addColumn<QString>("why");
    const QString noSize = QStringLiteral("its maker left it unfinished (0 bytes)");
    const QString noHeader = QStringLiteral("its maker left it unfinished (no header)");
    QTest::newRow("no size") << qint64(0) << false << noSize;
    QTest::newRow("no header") << qint64(BlockSize) << false << noHeader;
    QTest::newRow("no size, its maker still there") << qint64(0) << true << noSize;
}

// A block whose maker ended between its create and its header: once nobody holds it, the next
// program removes it and makes it anew, and says so; one still held is left as it is.
void tst_SharedBlock::unfinishedBlockIsMadeAnew()
{
    QFETCH(qint64, size);
    QFETCH(bool, held);
    QFETCH(QString, why);
    const QString block = blockName("unfinished");
    const BlockRemover remover {block};
    const int fd = makeBlock(block.toStdString(), 0600, off_t(size), 0, 0);
    QVERIFY(fd >= 0);
    if (held)
        QVERIFY(PeloxShm::LockByte(fd, 0, F_RDLCK));
    else
        close(fd);

    OtherProgram program(block, {QStringLiteral("hold"), QStringLiteral("1")});
    QVERIFY(program.ready());
    WatchedBlock now(block.toStdString());
    SharedCards preview(block.toStdString());
    preview.refresh();
    const QString errors = program.killForErrors();
    if (held) {
        QCOMPARE(now.before.st_size, off_t(size));
        QVERIFY2(errors.count(refusalLine(block, why)) == 1, qPrintable(errors));
        QVERIFY(!preview.available());
        close(fd);
        return;
    }
    const QString said = QStringLiteral("libpelox (simulated): the shared block %1: %2; removed "
                                        "and made anew\n")
                             .arg(block, why);
    QVERIFY2(errors.count(said) == 1, qPrintable(errors));
    QCOMPARE(errors.count(QLatin1String("shared block")), 1);
    QCOMPARE(now.before.st_size, BlockSize);
    QVERIFY(preview.available());
}

void tst_SharedBlock::plantedNameIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a FIFO") << QStringLiteral("fifo")
                            << QStringLiteral("it is a FIFO, not a block");
    QTest::newRow("a symbolic link to a device")
        << QStringLiteral("link") << QStringLiteral("it is a symbolic link");
}

// A name planted in the shared folder by another local user: neither the preview nor the cards
// wait on it, each says why once, and the cards run without a block.
void tst_SharedBlock::plantedNameIsRefusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString block = blockName("planted");
    const std::string path = "/dev/shm" + block.toStdString();
    struct Remover
    {
        std::string path;
        ~Remover() { ::remove(path.c_str()); }
    } remover {path};
    if (kind == QLatin1String("fifo"))
        QVERIFY(mkfifo(path.c_str(), 0600) == 0);
    else
        QVERIFY(symlink("/dev/zero", path.c_str()) == 0);

    // Were the open to wait on a FIFO, a writer's open lets it go on, and the test fails.
    std::atomic<bool> done {false};
    bool shown = true;
    std::thread reader([&] {
        SharedCards preview(block.toStdString());
        preview.refresh();
        shown = preview.available();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QThread::msleep(10);
    const bool returned = done;
    if (!returned)
        close(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    reader.join();
    QVERIFY2(returned, "the preview waited on the name");
    QVERIFY(!shown);

    OtherProgram program(block, {QStringLiteral("hold"), QStringLiteral("1")});
    QVERIFY(program.ready());
    QVERIFY2(program.handleOf(1) > 0, qPrintable(program.lines));
    const QString errors = program.killForErrors();
    QVERIFY2(errors.count(refusalLine(block, why)) == 1, qPrintable(errors));
}

void tst_SharedBlock::blockOfAnotherUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("why");
    User maker, user;
    const bool found = findUser("nobody", maker) && findUser("daemon", user);
    QTest::newRow("open to everyone")
        << 0666 << QStringLiteral("it belongs to uid %1, not %2").arg(maker.uid).arg(user.uid);
    QTest::newRow("its maker's alone")
        << 0600 << QStringLiteral("it cannot be opened: Permission denied");
    if (!found)
        QSKIP("needs the unprivileged users nobody and daemon");
}

// Another user makes the block first, a valid-looking one, and holds card 1 in it: our program
// has card 1 all the same, and the block stays as its maker left it.
void tst_SharedBlock::blockOfAnotherUser()
{
    if (geteuid() != 0)
        QSKIP("needs root: the block is made as user nobody and used as user daemon");
    QFETCH(int, mode);
    QFETCH(QString, why);
    User maker, user;
    QVERIFY(findUser("nobody", maker) && findUser("daemon", user));
    const QString block = blockName("other-user");
    const BlockRemover remover {block};
    const std::string blockPath = block.toStdString();

    UserProcess squatter(maker, [&] {
        const int fd
            = makeBlock(blockPath, mode_t(mode), BlockSize, PeloxShm::Magic, PeloxShm::Version);
        if (fd < 0 || !PeloxShm::LockByte(fd, 1, F_WRLCK))
            _exit(1);
        const char ready[] = "ready\n"; // not through stdio: its buffer is this process's copy
        if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0)
            _exit(1);
        for (;;)
            pause();
    });
    QVERIFY(squatter.ready());
    const WatchedBlock watched(blockPath);
    QCOMPARE(watched.before.st_uid, maker.uid);

    const WriterCommand command(block, {QStringLiteral("hold"), QStringLiteral("2")});
    UserProcess program(user, [&] { command.exec(); });
    QVERIFY(program.ready());
    QVERIFY2(HandleOf(program.lines, 1) > 0, qPrintable(program.lines));
    QVERIFY2(watched.change().isEmpty(), qPrintable(watched.change()));
    const QString errors = program.killForErrors();
    QVERIFY2(errors.count(refusalLine(block, why)) == 1, qPrintable(errors));
}

// The last program to end removes the block while others start: a program that opened the name
// just before must not keep using the removed block while the next one makes a new one, or
// both would own card 1. Each round: one program ends as two others start and ask for card 1.
void tst_SharedBlock::programsEndingWhileOthersStart()
{
    const QString block = blockName("churn");
    const BlockRemover remover {block};
    constexpr int Rounds = 500; // before the exit was made safe: about 1 round in 120 went wrong
    QStringList twoOwners;
    for (int round = 0; round < Rounds; ++round) {
        OtherProgram ending(block, {QStringLiteral("own"), QStringLiteral("2")});
        QVERIFY(ending.ready());
        OtherProgram a(block, {QStringLiteral("own"), QStringLiteral("1")});
        OtherProgram b(block, {QStringLiteral("own"), QStringLiteral("1")});
        QThread::usleep(static_cast<unsigned long>(round % 16) * 150); // ends at varied moments
        QVERIFY(ending.end());
        QVERIFY(a.ready());
        QVERIFY(b.ready());
        const int owners = int(a.handleOf(1) > 0) + int(b.handleOf(1) > 0);
        if (owners != 1)
            twoOwners += QStringLiteral("round %1: %2 owners").arg(round).arg(owners);
        QVERIFY(a.end());
        QVERIFY(b.end());
    }
    QVERIFY2(twoOwners.isEmpty(), qPrintable(twoOwners.join(QStringLiteral(", "))));
}

// Every card the library opens belongs to one program, above 10 too.
void tst_SharedBlock::cardsAboveTen()
{
    const QString block = blockName("twelve");
    const BlockRemover remover {block};
    const QStringList holdAll = {QStringLiteral("hold"), QStringLiteral("12")};
    auto first = std::make_unique<OtherProgram>(block, holdAll, 12);
    QVERIFY(first->ready());
    {
        OtherProgram second(block, holdAll, 12);
        QVERIFY(second.ready());
        for (int n = 1; n <= 12; ++n) {
            QVERIFY2(first->handleOf(n) > 0, qPrintable(first->lines));
            QVERIFY2(second.handleOf(n) == 0, qPrintable(second.lines));
        }
    }
    first.reset(); // killed: its cards are free again
    OtherProgram third(block, holdAll, 12);
    QVERIFY(third.ready());
    QVERIFY2(third.handleOf(11) > 0 && third.handleOf(12) > 0, qPrintable(third.lines));
}

QTEST_GUILESS_MAIN(tst_SharedBlock)
#include "tst_SharedBlock.moc"
