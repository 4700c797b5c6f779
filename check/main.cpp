// pelox-pruefen: checks a card library and its cards from the console, with a pass/fail report.

#include "LibraryCheck.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char *const HelpText
    = "Aufruf: pelox-pruefen [Optionen]\n"
      "\n"
      "Prüft die Pelox-Bibliothek und jede angeschlossene Karte: Einstiegspunkte, Version,\n"
      "Anzahl der Karten, Öffnen, die Zeichenrate mit Bildern aus 8, 402 und 20001 Punkten,\n"
      "Platz nach einem Stopp; zuletzt wird jede Karte gestoppt und geschlossen. Die Bilder\n"
      "sind dunkel (alle Farben 0), es sei denn, --sichtbar ist angegeben.\n"
      "\n"
      "Optionen:\n"
      "  --bibliothek DATEI   Diese Bibliothek laden statt der, die das Programm findet.\n"
      "  --sekunden N         So lange je Karte und Bildgröße messen (Vorgabe: 2).\n"
      "  --sichtbar           Die Testfigur in Rot senden statt dunkler Bilder.\n"
      "  --json DATEI         Den Bericht auch als JSON schreiben.\n"
      "  --zeitlimit N        Ein Aufruf, der N Sekunden nicht zurückkehrt, beendet die\n"
      "                       Prüfung (Vorgabe: 10).\n"
      "  -h, --help           Zeigt diese Hilfe.\n"
      "  -v, --version        Zeigt die Version.\n"
      "\n"
      "Rückgabewert: 0 alle Prüfungen bestanden, 1 eine nicht bestanden, 2 die Bibliothek\n"
      "ließ sich nicht benutzen.\n";

std::atomic<bool> interrupted {false};

extern "C" void onInterrupt(int)
{
    interrupted = true;
}

struct Arguments
{
    CheckOptions options;
    std::string jsonFile;
    double hangLimitSeconds = 10;
};

bool number(const char *text, double *value)
{
    char *end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value > 0;
}

// 0: go on; otherwise the exit status (help, version: 0 printed; a wrong argument: 2).
int parse(int argc, char **argv, Arguments *a, bool *done)
{
    *done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help") {
            std::fputs(HelpText, stdout);
            return *done = true, 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("pelox-pruefen %s\n", PELOX_VERSION);
            return *done = true, 0;
        }
        if (arg == "--sichtbar") {
            a->options.visible = true;
        } else if (arg == "--bibliothek" && hasValue) {
            a->options.libraryFile = argv[++i];
        } else if (arg == "--json" && hasValue) {
            a->jsonFile = argv[++i];
        } else if (arg == "--sekunden" && hasValue && number(argv[i + 1], &a->options.seconds)) {
            ++i;
        } else if (arg == "--zeitlimit" && hasValue && number(argv[i + 1], &a->hangLimitSeconds)) {
            ++i;
        } else {
            std::fprintf(stderr,
                         "pelox-pruefen: %s: unbekannte Option oder fehlender Wert "
                         "(--help zeigt die Optionen)\n",
                         arg.c_str());
            return *done = true, 2;
        }
    }
    return 0;
}

void writeJson(const std::string &path, const CheckReport &report, int status)
{
    if (path.empty())
        return;
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "pelox-pruefen: %s lässt sich nicht schreiben: %s\n", path.c_str(),
                     std::strerror(errno));
        return;
    }
    std::fputs(report.json(status).c_str(), f);
    std::fclose(f);
}

std::string summary(int status)
{
    if (status == LibraryCheck::AllPassed)
        return "Ergebnis: alle Prüfungen bestanden";
    if (status == LibraryCheck::LibraryUnusable)
        return "Ergebnis: die Bibliothek ließ sich nicht benutzen";
    return "Ergebnis: nicht bestanden";
}

} // namespace

int main(int argc, char **argv)
{
    Arguments a;
    bool done = false;
    const int parsed = parse(argc, argv, &a, &done);
    if (done)
        return parsed;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    CheckReport report(stdout);
    CallWatch watch;
    LibraryCheck check(a.options, report, watch, interrupted);

    // A call that does not come back: say which, stop and close the cards as far as the library
    // lets us (on this thread, for at most two seconds), and end with status 1.
    std::atomic<bool> finished {false};
    std::thread watchdog([&] {
        const auto limitNs = int64_t(a.hangLimitSeconds * 1e9);
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (const char *call = watch.hung(limitNs)) {
                report.add(7, "Aufruf " + std::string(call),
                           "kehrt seit " + CheckReport::Decimal(a.hangLimitSeconds, 0)
                               + " s nicht zurück",
                           CheckReport::Failed, "die Prüfung endet hier");
                std::atomic<bool> closed {false};
                std::thread([&] {
                    check.closeCards();
                    closed = true;
                }).detach();
                for (int i = 0; i < 40 && !closed; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                report.note(summary(LibraryCheck::SomeFailed));
                writeJson(a.jsonFile, report, LibraryCheck::SomeFailed);
                std::fflush(stdout);
                std::_Exit(LibraryCheck::SomeFailed);
            }
        }
    });

    const int status = check.run();
    finished = true;
    watchdog.join();
    report.note(summary(status));
    writeJson(a.jsonFile, report, status);
    return status;
}
