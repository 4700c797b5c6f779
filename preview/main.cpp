#include "HighDpi.h"
#include "PeloxShm.h"
#include "PreviewWindow.h"
#include "ProcessWatch.h"
#include "ScannerModel.h"
#include "SignalBridge.h"
#include "WindowIcon.h"

#include <QApplication>
#include <QRect>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *const HelpText
    = "Aufruf: pelox-vorschau [Optionen]\n"
      "\n"
      "Zeigt, was die simulierten Pelox-Karten zeichnen, wie ein Projektor es\n"
      "zeigen würde.\n"
#if defined(_WIN32)
      "Der gemeinsame Speicher ist die Datei\n"
      "%LOCALAPPDATA%\\Pelox Ausgabe\\pelox-sim-v3.block,\n"
      "oder die, die PELOX_SIM_SHM nennt.\n"
#else
      "Der gemeinsame Speicher heißt /pelox-sim-v3-<Benutzernummer>, oder wie\n"
      "PELOX_SIM_SHM sagt.\n"
#endif
      "\n"
      "Optionen:\n"
      "  -h, --help             Zeigt diese Hilfe.\n"
      "  -v, --version          Zeigt die Version.\n"
      "  --neben X,Y,B,H        Stellt sich neben diesen Fensterrahmen (in Bildpunkten\n"
      "                         des Bildschirms) auf demselben Bildschirm: rechts\n"
      "                         davon, sonst links, sonst darunter. Jede Zahl von\n"
      "                         -1000000 bis 1000000, B und H über 0.\n"
      "  --endet-mit PID        Endet, wenn der Prozess PID endet.\n"
      "  --scanner [KARTE:]N    Zeigt, was Scanner für N tausend Punkte/s (bei 8°)\n"
      "                         zeichnen würden, statt der Punkte der Karte; N von 1\n"
      "                         bis 100, 0: die Punkte der Karte. Mit KARTE (1 bis 10)\n"
      "                         nur für diese Karte. Mehrmals gegeben gilt jede Angabe\n"
      "                         nach der Reihe.\n";

constexpr int ParentCheckMs = 500;

struct Options
{
    QRect beside;
    int64_t endsWith = 0;
    struct View
    {
        int card; // 0: every card
        int rating; // points per second; 0: the card's points
    };
    std::vector<View> views; // --scanner, in the order given
};

int usageError(const char *text, const char *value)
{
    std::fprintf(stderr, "pelox-vorschau: %s: %s (--help zeigt die Optionen)\n", text, value);
    return 2;
}

// Far beyond any screen, and small enough that the placement's sums of them, with the screens'
// sizes, stay far from the limits of int.
constexpr long FrameLimit = 1000000;

// One number of X,Y,B,H from *text on, up to the comma (or the end, for the last one).
bool frameNumber(const char *&text, long least, bool last, int *value)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || v < least || v > FrameLimit || *end != (last ? '\0' : ','))
        return false;
    *value = int(v);
    text = end + 1;
    return true;
}

bool parseFrame(const char *text, QRect *frame)
{
    int x = 0, y = 0, w = 0, h = 0;
    if (!frameNumber(text, -FrameLimit, false, &x) || !frameNumber(text, -FrameLimit, false, &y)
        || !frameNumber(text, 1, false, &w) || !frameNumber(text, 1, true, &h))
        return false;
    *frame = QRect(x, y, w, h);
    return true;
}

// The largest process number the system gives: a DWORD on Windows, a pid_t (int) elsewhere.
#if defined(_WIN32)
constexpr long long PidMax = 4294967295LL;
#else
constexpr long long PidMax = 2147483647LL;
#endif

// A whole number from 1 to PidMax, digits only: none is cut to fit.
bool processNumber(const char *text, int64_t *pid)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < 1 || v > PidMax)
        return false;
    *pid = int64_t(v);
    return true;
}

// A whole number from least to most, digits only, up to `end` (or the end of the text).
bool smallNumber(const char *&text, char end, long least, long most, int *value)
{
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return false; // no sign, no space
    char *after = nullptr;
    errno = 0;
    const long v = std::strtol(text, &after, 10);
    if (*after != end || errno != 0 || v < least || v > most)
        return false;
    *value = int(v);
    text = after + 1;
    return true;
}

// [KARTE:]N, N in thousands of points per second.
bool parseView(const char *text, Options::View *view)
{
    view->card = 0;
    if (std::strchr(text, ':') && !smallNumber(text, ':', 1, PeloxShm::Cards, &view->card))
        return false;
    int thousands = 0;
    if (!smallNumber(text, '\0', 0, ScannerModel::MostRating / 1000, &thousands))
        return false;
    view->rating = thousands * 1000;
    return true;
}

// -1: go on to the window; otherwise the exit status.
int parseArguments(int argc, char *argv[], Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!std::strcmp(arg, "-v") || !std::strcmp(arg, "--version")) {
            std::printf("pelox-vorschau %s\n%s\n", PELOX_VERSION, PELOX_LICENCE);
            return 0;
        }
        const bool beside = !std::strcmp(arg, "--neben");
        const bool endsWith = !std::strcmp(arg, "--endet-mit");
        const bool scanner = !std::strcmp(arg, "--scanner");
        if (!beside && !endsWith && !scanner)
            continue; // Qt's own options go to QApplication
        if (i + 1 >= argc)
            return usageError("Wert fehlt", arg);
        const char *value = argv[++i];
        if (beside && !parseFrame(value, &options->beside))
            return usageError("--neben braucht X,Y,B,H mit B und H über 0, jede Zahl von "
                              "-1000000 bis 1000000",
                              value);
        if (endsWith && !processNumber(value, &options->endsWith)) {
            const std::string text
                = "--endet-mit braucht eine Prozessnummer von 1 bis " + std::to_string(PidMax);
            return usageError(text.c_str(), value);
        }
        Options::View view {};
        if (scanner && !parseView(value, &view))
            return usageError("--scanner braucht N oder KARTE:N, N von 0 bis 100, KARTE von 1 "
                              "bis 10",
                              value);
        if (scanner)
            options->views.push_back(view);
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    SignalBridge::IgnoreBrokenPipe(); // a closed standard error is a write that fails, no end
    // Read before the window system is touched: --help and --version need no display.
    Options options;
    const int status = parseArguments(argc, argv, &options);
    if (status >= 0)
        return status;
    HighDpi::ScaleWithTheScreen(); // as the program: the frame it hands over fits
    QApplication app(argc, argv);
    PreviewWindow window;
    for (const Options::View &view : options.views)
        window.setRating(view.card, view.rating);
    // Ctrl+C, kill or a lost terminal end the preview quietly, as closing its window does.
    SignalBridge signalBridge(&app);
    QObject::connect(&signalBridge, &SignalBridge::received, &app, &QCoreApplication::quit);
    QTimer parentCheck;
    std::unique_ptr<ProcessWatch> parent;
    if (options.endsWith) {
        parent = std::make_unique<ProcessWatch>(options.endsWith);
        QObject::connect(&parentCheck, &QTimer::timeout, &app, [&parent] {
            if (!parent->lives())
                QCoreApplication::quit();
        });
        parentCheck.start(ParentCheckMs);
    }
    if (!options.beside.isNull())
        window.placeBeside(options.beside);
    window.show();
    WindowIcon::SetProgramIcon(&window);
    return app.exec();
}
