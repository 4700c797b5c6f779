#include "PreviewWindow.h"
#include "SignalBridge.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char *const HelpText
    = "Aufruf: pelox-vorschau [Optionen]\n"
      "\n"
      "Zeigt, was die simulierten Pelox-Karten zeichnen, wie ein Projektor es zeigen würde.\n"
      "Der gemeinsame Speicher heißt /pelox-sim-v3-<Benutzernummer>, oder wie PELOX_SIM_SHM sagt.\n"
      "\n"
      "Optionen:\n"
      "  -h, --help      Zeigt diese Hilfe.\n"
      "  -v, --version   Zeigt die Version.\n";

} // namespace

int main(int argc, char *argv[])
{
    // Read before the window system is touched: these need no display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--version")) {
            std::printf("pelox-vorschau %s\n", PELOX_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    PreviewWindow window;
    // Ctrl+C, kill or a lost terminal end the preview quietly, as closing its window does.
    SignalBridge signalBridge(&app);
    QObject::connect(&signalBridge, &SignalBridge::received, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
