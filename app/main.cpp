#include "ApplicationStart.h"
#include "CallRecorder.h"
#include "CardGuard.h"
#include "ConsoleText.h"
#include "FaultStop.h"
#include "Form1.h"
#include "HighDpi.h"
#include "IldaReader.h"
#include "PreviewStarter.h"
#include "RecordNames.h"
#include "SignalBridge.h"
#include "StartupError.h"
#include "TuningFigure.h"
#include "WindowIcon.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSessionManager>

#include <memory>
#include <optional>
#include <string>

namespace {

const char *const HelpText
    = "Aufruf: pelox-ausgabe [Optionen]\n"
      "\n"
      "Sucht und öffnet bis zu zehn Pelox-Karten und sendet der gewählten Karte eine\n"
      "Testfigur.\n"
      "\n"
      "Optionen:\n"
      "  -h, --help            Zeigt diese Hilfe.\n"
      "  -v, --version         Zeigt die Version.\n"
      "  --bibliothek DATEI    Lädt diese Pelox-Bibliothek statt der, die das Programm\n"
#if defined(_WIN32)
      "                        sonst findet (Pelox.dll im Ordner des Programms, dann in\n"
      "                        den Systemordnern).\n"
#else
      "                        sonst findet (libpelox.so im Suchpfad).\n"
#endif
      "                        Ein Name ohne Ordner ist die Datei im aktuellen Ordner.\n"
      "  --record DATEI.ild    Nimmt jedes an eine Karte gesendete Bild als ILDA-Datei\n"
      "                        auf, dazu ein Zeitprotokoll jedes Kartenaufrufs in\n"
      "                        DATEI.csv. Ein Name, der nicht auf .ild endet, wird\n"
      "                        abgelehnt, ebenso einer, dessen Dateien die Figur\n"
      "                        (--figur) wären.\n"
      "  --figur DATEI.ild     Sendet statt der Testfigur bei jedem Takt das nächste\n"
      "                        Bild der ILDA-Datei (Formate 0, 1, 4 und 5,\n"
      "                        Farbtabellen Format 2), nach dem letzten wieder das\n"
      "                        erste. Linienlänge und Winkelschritt\n"
      "                        wirken dann nicht; die Farbregler setzen das Höchstmaß\n"
      "                        jeder Farbe (255: die Farbe der Datei, 0: aus).\n"
      "  --abgleich            Sendet statt der Testfigur die Abgleichfigur für\n"
      "                        Scanner: ein grünes Quadrat und einen blauen Kreis\n"
      "                        durch seine Ecken, 200 Punkte. Bei der Punktrate, für\n"
      "                        die die Scanner ausgelegt sind, berührt der Kreis die\n"
      "                        Seiten des Quadrats. Grün und Blau setzen die\n"
      "                        Helligkeit; nicht mit --figur.\n"
      "  --vorschau            Startet die Vorschau der simulierten Karten\n"
      "                        (pelox-vorschau) neben dem Fenster; sie endet mit dem\n"
      "                        Programm.\n"
      "  --sparsam             Schläft beim Warten auf die Karte und in den Pausen,\n"
      "                        statt einen Prozessorkern voll zu belegen; gesendet\n"
      "                        wird dasselbe zur selben Zeit.\n";

constexpr int RecordingFailedStatus = 3;

// The options that QApplication takes itself.
bool onlyQtOptions(const QStringList &names)
{
    static const QStringList qtOptions = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("title"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("name"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("reverse"),
                                          QStringLiteral("session"),
                                          QStringLiteral("widgetcount"),
                                          QStringLiteral("nograb"),
                                          QStringLiteral("dograb"),
                                          QStringLiteral("sync")};
    for (const QString &name : names) {
        if (!qtOptions.contains(name))
            return false;
    }
    return true;
}

// Also in a message box when started without a console, where standard error is seen by nobody.
void printError(const QString &text)
{
    StartupError::Say(text.toStdString());
}

// A command line the program does not take: said, with where to look, and exit status 2.
int usageError(const QString &text)
{
    printError(text + QStringLiteral(" (--help zeigt die Optionen)"));
    return 2;
}

// The --figur file, read whole into *figure; false, said on standard error, when the cards
// cannot be given it.
bool readFigure(const QString &path, std::optional<IldaFigure> *figure)
{
    std::string error;
    if (!IldaReader::Read(path.toStdString(), &figure->emplace(), &error)) {
        printError(QString::fromStdString(error));
        return false;
    }
    return true;
}

// A modal box (the old-version warning of a search) holds the command that opened it, and with
// it the window's close, until it is answered: a signal closes it as its OK would.
void closeModalBoxes()
{
    while (QWidget *box = QApplication::activeModalWidget()) {
        if (!box->close())
            return;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    SignalBridge::IgnoreBrokenPipe(); // a closed standard error is a write that fails, no end
    HighDpi::ScaleWithTheScreen();
    // The command line is read before the window system is touched: --help needs no display.
    // A window program on Windows has no console of its own: --help and the messages go to the
    // one it was started from.
    ConsoleText::AttachParentConsole();
    QStringList arguments;
    for (const std::string &argument : ConsoleText::Arguments(argc, argv))
        arguments << QString::fromStdString(argument);
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("DATEI"));
    const QCommandLineOption figur(QStringLiteral("figur"), QString(), QStringLiteral("DATEI"));
    const QCommandLineOption tuning(QStringLiteral("abgleich"), QString());
    const QCommandLineOption preview(QStringLiteral("vorschau"), QString());
    const QCommandLineOption sparsam(QStringLiteral("sparsam"), QString());
    const QCommandLineOption library(QStringLiteral("bibliothek"), QString(),
                                     QStringLiteral("DATEI"));
    parser.addOptions({help, version, record, figur, tuning, preview, sparsam, library});
    // Qt's own options (-platform, -style, ...) are known only once QApplication has taken them.
    std::unique_ptr<QApplication> app;
    bool parsed = parser.parse(arguments);
    if (!parser.unknownOptionNames().isEmpty() && onlyQtOptions(parser.unknownOptionNames())) {
        app = ApplicationStart::Make(argc, argv);
        parsed = parser.parse(QCoreApplication::arguments());
    }
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first(); // without its dashes
        return usageError(
            QStringLiteral("unbekannte Option %1%2")
                .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    if (!parsed) { // the one other way a parse fails: the last option, without its value
        const QString option = (app ? QCoreApplication::arguments() : arguments).last();
        return usageError(QStringLiteral("%1 braucht einen Dateinamen").arg(option));
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(
            QStringLiteral("unerwartetes Argument %1").arg(parser.positionalArguments().first()));
    }
    // Also in a message box when started without a console, as the errors are.
    if (parser.isSet(help)) {
        StartupError::Tell(HelpText);
        return 0;
    }
    if (parser.isSet(version)) {
        StartupError::Tell(std::string("pelox-ausgabe ") + PELOX_VERSION + "\n" + PELOX_LICENCE
                           + "\n");
        return 0;
    }

    if (parser.isSet(figur) && parser.isSet(tuning))
        return usageError(QStringLiteral("--abgleich und --figur gehen nicht zusammen"));

    if (parser.isSet(library))
        Pelox_dll::UseLibraryFile(parser.value(library).toStdString());

    // A recording whose files would be the figure, or each other, ends here: nothing is written.
    if (parser.isSet(record)) {
        const std::string problem = RecordNames::Problem(
            parser.value(record).toStdString(),
            parser.isSet(figur) ? parser.value(figur).toStdString() : std::string());
        if (!problem.empty())
            return usageError(QString::fromStdString(problem));
    }

    // Read whole before anything is recorded or shown: a file the cards cannot take ends here.
    std::optional<IldaFigure> figure;
    if (parser.isSet(figur) && !readFigure(parser.value(figur), &figure))
        return 2;
    if (parser.isSet(tuning))
        figure = TuningFigure::Build();

    // Every check of the recording is made, and its files held, before the window system is
    // asked; they change only once the application is there: a start that gets no window (no
    // display, a platform Qt refuses) ends in it, with the files as they were.
    std::unique_ptr<CallRecorder> recorder;
    if (parser.isSet(record)) {
        recorder = std::make_unique<CallRecorder>();
        std::string error;
        if (!recorder->reserve(parser.value(record).toStdString(), &error)) {
            printError(QString::fromStdString(error));
            return 2;
        }
    }
    if (!app) {
        app = ApplicationStart::Make(argc, argv, [&recorder] {
            if (recorder)
                recorder->abandon();
        });
    }
    if (recorder) {
        RecordFile::IgnoreFileSizeSignal();
        std::string error;
        if (!recorder->begin(&error)) {
            printError(QString::fromStdString(error));
            return 2;
        }
        Pelox_dll::SetCallObserver(recorder.get());
    }

    Form1 window(parser.isSet(sparsam) ? Form1::Waiting::Sleep : Form1::Waiting::Spin);
    window.setRecorder(recorder.get());
    if (figure)
        window.UseFigure(std::move(*figure));

    // Every ordinary end of the program goes through the window's close, which stops and closes
    // the cards first: Ctrl+C, kill, a lost terminal, and the end of the desktop session; also
    // while a modal box is open, which the signal closes first.
    // A card library call that never returns holds the window's thread: then a second signal,
    // or 5 s after the first, ends the program at once, and the cards are left as they are.
    SignalBridge signalBridge(
        app.get(),
        QStringLiteral("pelox-ausgabe: wartet auf die Kartenbibliothek, ein Aufruf kehrt nicht "
                       "zurück; ein zweites Signal oder 5 s nach dem ersten beenden das Programm "
                       "sofort, ohne die Karten zu stoppen"));
    QObject::connect(&signalBridge, &SignalBridge::received, &window, [&window] {
        closeModalBoxes();
        window.close();
    });
    QObject::connect(
        app.get(), &QGuiApplication::commitDataRequest, &window,
        [&window](QSessionManager &) { window.close(); }, Qt::DirectConnection);
    // A quit that bypassed the window (the session's end on some desktops) still closes the cards.
    // On Windows it is WM_ENDSESSION, the last moment before the process is ended: the cards are
    // closed then even when a command under way had the window's close wait.
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.SessionEnding(); });
    // An exit() while the event loop runs (Qt's own when the connection to the X server breaks)
    // still stops and closes every open card, and finishes the recording after them.
    const auto finishRecording = [&recorder] {
        Pelox_dll::SetCallObserver(nullptr);
        if (recorder)
            recorder->finish();
    };
    const CardGuard::AtExit cardsClosedAtExit(finishRecording);
    // So does a crash or an abort, in a library call or in the program, while a card is open;
    // then the program says what happened, on Windows also in a box where no console sees it.
    const FaultStop cardsStoppedAfterFault(finishRecording, StartupError::Say);

    window.show();
    WindowIcon::SetProgramIcon(&window);
    if (parser.isSet(preview))
        new PreviewStarter(&window, PreviewStarter::besideProgram()); // owned by the window
    const int status = QApplication::exec();
    Pelox_dll::SetCallObserver(nullptr);
    // A recording that ended early fails the run, though the cards were fed to the end.
    if (recorder) {
        recorder->finish();
        if (recorder->hasFailed())
            return RecordingFailedStatus;
    }
    return status;
}
