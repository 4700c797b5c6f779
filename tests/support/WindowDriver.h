#pragma once

// Drives the program's window in tests as a user would, and resets the program-wide state that
// outlives one window.

#include "ColourScrollBar.h"
#include "Form1.h"
#include "FrameTimer.h"
#include "Global.h"
#include "Pelox_dll.h"
#include "ProgramState.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>

class WindowDriver
{
public:
    WindowDriver()
    {
        resetProgramState();
        form = std::make_unique<Form1>();
        form->setMessageFunction([this](QWidget *, const QString &text) { messages << text; });
        form->show();
    }

    static void resetProgramState() { ResetProgramState(); }

    template<typename T = QWidget> T *child(const QString &name) const
    {
        T *w = form->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

    QPushButton *button(int n) const
    {
        return child<QPushButton>(QStringLiteral("Command%1").arg(n));
    }
    QScrollBar *bar(const char *name) const { return child<QScrollBar>(QString::fromLatin1(name)); }
    FrameTimer *timer() const { return child<FrameTimer>(QStringLiteral("Timer1")); }
    QString status() const { return child<QLabel>(QStringLiteral("Label1"))->text(); }
    QList<QRadioButton *> options() const
    {
        QList<QRadioButton *> result;
        for (int k = 0;; ++k) {
            auto *o = form->findChild<QRadioButton *>(QStringLiteral("Option1(%1)").arg(k));
            if (!o)
                return result;
            result << o;
        }
    }

    // A click runs the whole command, pauses included, before it returns.
    void click(int command) { QTest::mouseClick(button(command), Qt::LeftButton); }
    void clickOption(int index)
    {
        QTest::mouseClick(options().at(index), Qt::LeftButton, {}, QPoint(6, 8));
    }
    // "Starte Ausgabe", with the timer's own ticks an hour apart so that the test calls tick().
    void startOutputTicksByHand()
    {
        click(3);
        timer()->setInterval(3600 * 1000);
    }
    // One tick of the frame timer, now.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }

    // Command1..4 enabled, as a string of 0 and 1.
    QString buttonStates() const
    {
        QString s;
        for (int n = 1; n <= 4; ++n)
            s += button(n)->isEnabled() ? '1' : '0';
        return s;
    }

    std::unique_ptr<Form1> form;
    QStringList messages;
};
