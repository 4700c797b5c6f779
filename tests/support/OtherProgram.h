#pragma once

// Another program on the simulated cards for the tests of the shared block: tests/sim_writer in
// a child process, on a block of the test's choosing, and the removal of a test's own block.

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/mman.h>

// The handle a program got for the card, from its line "card N handle H"; -1 without one.
inline int HandleOf(const QString &lines, int card)
{
    const QString start = QStringLiteral("card %1 handle ").arg(card);
    for (const QString &line : lines.split('\n')) {
        if (line.startsWith(start))
            return line.mid(start.size()).toInt();
    }
    return -1;
}

// Removes a test's own block, however the test ends.
struct BlockRemover
{
    QString name;
    ~BlockRemover() { shm_unlink(name.toStdString().c_str()); }
};

struct OtherProgram
{
    QProcess process;
    QString lines; // standard output up to "ready"

    OtherProgram(const QString &block, const QStringList &arguments, int cards = 2)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELOX_SIM_SHM"), block);
        env.insert(QStringLiteral("PELOX_SIM_CARDS"), QString::number(cards));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sim_writer"),
                      arguments);
    }
    bool ready()
    {
        QByteArray out;
        while (!out.contains("ready") && process.waitForReadyRead(5000))
            out += process.readAllStandardOutput();
        lines = QString::fromLatin1(out);
        return out.contains("ready");
    }
    int handleOf(int card) const { return HandleOf(lines, card); }
    // Ends a program that waits for its standard input to close ("own"), as a user ends it.
    bool end()
    {
        process.closeWriteChannel();
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit;
    }
    // Kills it, and returns all it wrote on standard error.
    QString killForErrors()
    {
        process.kill();
        process.waitForFinished();
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
    ~OtherProgram()
    {
        process.kill();
        process.waitForFinished();
    }
};
