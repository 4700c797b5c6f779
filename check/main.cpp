// pelox-pruefen: checks a card library and its cards from the console, with a pass/fail report.

#include "CallGate.h"
#include "ConsoleText.h"
#include "CrashGuard.h"
#include "EndDeadline.h"
#include "LibraryCheck.h"
#include "ProcessEnd.h"
#include "SystemError.h"
#include "Utf8File.h"
#include "Watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const HelpText
    = "Aufruf: pelox-pruefen [Optionen]\n"
      "\n"
      "Prüft die Pelox-Bibliothek und jede angeschlossene Karte: Einstiegspunkte,\n"
      "Version, Anzahl der Karten, Öffnen, die Zeichenrate mit Bildern aus 8, 402 und\n"
      "20001 Punkten, Platz nach einem Stopp; zuletzt wird jede Karte gestoppt und\n"
      "geschlossen. Die Bilder sind dunkel (alle Farben 0), es sei denn, --sichtbar\n"
      "ist angegeben.\n"
      "\n"
      "Optionen:\n"
      "  --bibliothek DATEI   Diese Bibliothek laden statt der, die das Programm\n"
      "                       findet; ein Name ohne Ordner ist die Datei im\n"
      "                       aktuellen Ordner.\n"
      "  --sekunden N         So lange je Karte und Bildgröße messen, 0,1 bis 3600\n"
      "                       (Vorgabe: 2).\n"
      "  --sichtbar           Die Testfigur in Rot senden statt dunkler Bilder.\n"
      "  --json DATEI         Den Bericht auch als JSON schreiben.\n"
      "  --zeitlimit N        Ein Aufruf (auch das Laden der Bibliothek), der\n"
      "                       N Sekunden nicht zurückkehrt, beendet die Prüfung:\n"
      "                       0,1 bis 3600 (Vorgabe: 10).\n"
      "  -h, --help           Zeigt diese Hilfe.\n"
      "  -v, --version        Zeigt die Version.\n"
      "\n"
      "Strg+C (oder SIGTERM, SIGHUP; unter Windows auch taskkill ohne /F) stoppt\n"
      "und schließt die Karten und beendet die Prüfung; ein zweites, oder eines\n"
      "während ein Aufruf hängt, beendet sie sofort.\n"
      "\n"
      "Stürzt die Bibliothek in einem Aufruf oder auf einem eigenen Thread ab, bricht\n"
      "sie ab (abort, assert, std::terminate) oder beendet sie das Programm (exit),\n"
      "nennt der Bericht den Aufruf und die Karte; die geöffneten Karten werden\n"
      "zuerst gestoppt und geschlossen, die ein zweiter Fehler offen lässt, genannt.\n"
      "Ein eigener Absturz-Handler der Bibliothek wird nach jedem Aufruf ersetzt.\n"
      "Das Ende nach einem Fehler hat eine Frist, danach endet die Prüfung sofort.\n"
      "Unter 32-Bit-Windows wird der Stapelzeiger um jeden Aufruf verglichen: eine mit\n"
      "cdecl statt __stdcall gebaute Bibliothek besteht nicht. Ohne Pelox_StopFrame\n"
      "oder Pelox_CloseDevice wird keine Karte geöffnet.\n"
      "Nicht abzufangen: SIGKILL (kill -9, taskkill /F), _exit der Bibliothek, ein\n"
      "Stromausfall; die Karten bleiben dann, wie sie sind.\n"
      "\n"
      "Rückgabewert: 0 alle Prüfungen bestanden, 1 eine nicht bestanden (auch nach\n"
      "einem Abbruch von außen oder einem hängenden Aufruf), 2 die Bibliothek ließ\n"
      "sich nicht benutzen oder eine Option war falsch, 4 der Bericht ließ sich\n"
      "nicht schreiben (die Datei von --json oder die Standardausgabe), 5 die\n"
      "Bibliothek ist abgestürzt, hat abgebrochen oder das Programm beendet.\n";

// Whatever the checks found: the report that should say so did not reach its reader.
constexpr int ReportUnwritten = 4;

struct Arguments
{
    CheckOptions options;
    std::string jsonFile;
    double hangLimitSeconds = 10;
};

// The values --sekunden and --zeitlimit take, in seconds.
struct Range
{
    double min, max;
};
constexpr Range SecondsRange {0.1, 3600};
constexpr Range HangLimitRange {0.1, 3600};

bool number(const std::string &text, Range range, double *value)
{
    std::string written = text; // 0,5 as well as 0.5
    std::replace(written.begin(), written.end(), ',', '.');
    char *end = nullptr;
    const double v = std::strtod(written.c_str(), &end);
    if (end == written.c_str() || *end != '\0' || !std::isfinite(v) || v < range.min
        || v > range.max)
        return false;
    *value = v;
    return true;
}

int usageError(const std::string &text)
{
    ConsoleText::Write(stderr, "pelox-pruefen: " + text + " (--help zeigt die Optionen)\n");
    return 2;
}

// 0: go on; otherwise the exit status (help, version: 0 printed; a wrong argument: 2).
int parse(const std::vector<std::string> &argv, Arguments *a, bool *done)
{
    *done = true;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string &arg = argv[i];
        const bool hasValue = i + 1 < argv.size();
        if (arg == "-h" || arg == "--help") {
            ConsoleText::Write(stdout, HelpText);
            return 0;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("pelox-pruefen %s\n%s\n", PELOX_VERSION, PELOX_LICENCE);
            return 0;
        }
        const bool takesValue = arg == "--bibliothek" || arg == "--json" || arg == "--sekunden"
            || arg == "--zeitlimit";
        if (takesValue && !hasValue)
            return usageError(arg + ": der Wert fehlt");
        if (arg == "--sichtbar") {
            a->options.visible = true;
        } else if (arg == "--bibliothek") {
            a->options.libraryFile = argv[++i];
        } else if (arg == "--json") {
            a->jsonFile = argv[++i];
        } else if (arg == "--sekunden" || arg == "--zeitlimit") {
            const Range range = arg == "--sekunden" ? SecondsRange : HangLimitRange;
            double *value = arg == "--sekunden" ? &a->options.seconds : &a->hangLimitSeconds;
            const std::string &text = argv[++i];
            if (!number(text, range, value))
                return usageError(arg + " " + text + ": erwartet eine Zahl von "
                                  + CheckReport::Seconds(range.min) + " bis "
                                  + CheckReport::Seconds(range.max) + " Sekunden");
        } else {
            return usageError(arg + ": unbekannte Option");
        }
    }
    *done = false;
    return 0;
}

// Standard error's stream is not buffered: written past its lock, as after a fault.
void cannotWrite(const std::string &what, SystemError::Code error)
{
    ConsoleText::WriteDirect(stderr,
                             "pelox-pruefen: " + what + " lässt sich nicht schreiben: "
                                 + SystemError::Text(error, what) + "\n");
}

// False, said on standard error, when the file could not be written whole: every write and the
// close are checked (a full disk shows only at the flush). Past the C runtime's streams, as the
// end after a fault needs it: Windows's runtime locks every open stream while it opens a new one.
bool writeJson(const std::string &path, const CheckReport &report, int status)
{
    if (path.empty())
        return true;
    const SystemError::Code error = Utf8File::WriteWhole(path, report.json(status));
    if (error != 0)
        cannotWrite(path, error);
    return error == 0;
}

std::string summary(int status)
{
    if (status == LibraryCheck::LibraryCrashed) {
        const std::string how = CrashGuard::FirstHow();
        if (how == "exit")
            return "Ergebnis: nicht bestanden, die Bibliothek hat das Programm beendet";
        if (how == "abort")
            return "Ergebnis: nicht bestanden, die Bibliothek hat das Programm abgebrochen";
    }
    if (status == LibraryCheck::AllPassed)
        return "Ergebnis: alle Prüfungen bestanden";
    if (status == LibraryCheck::LibraryUnusable)
        return "Ergebnis: die Bibliothek ließ sich nicht benutzen";
    if (status == LibraryCheck::LibraryCrashed)
        return "Ergebnis: nicht bestanden, die Bibliothek ist abgestürzt";
    return "Ergebnis: nicht bestanden";
}

} // namespace

int main(int argc, char **argv)
{
    const ConsoleText::Utf8Output utf8Output;
    ConsoleText::KeepOpen keepOpen; // waits before the console's code page comes back
    Arguments a;
    bool done = false;
    const int parsed = parse(ConsoleText::Arguments(argc, argv), &a, &done);
    if (done)
        return parsed;
    ProcessEnd::InstallInterruptHandlers(utf8Output);
    CrashGuard::Install();
    const std::atomic<bool> &interrupted = ProcessEnd::InterruptRequested();

    CheckReport report(stdout);
    CallGate gate;
    LibraryCheck check(a.options, report, gate, interrupted);
    // The exit status: the checks' own, unless a report could not be written. The JSON says
    // the status the process ends with, so the text report's failure is known before it.
    const auto finish = [&](int status) {
        report.note(summary(status));
        const int printError = report.printError();
        const int ending = printError != 0 ? ReportUnwritten : status;
        const bool jsonWritten = writeJson(a.jsonFile, report, ending);
        if (printError != 0)
            cannotWrite("der Bericht auf der Standardausgabe", printError);
        return jsonWritten ? ending : ReportUnwritten;
    };
    // After a call that hung or crashed the cards are closed and the report is written on the
    // watchdog's thread; the process then ends at once, so that the stuck call, should it come
    // back, cannot lead to another.
    // Whatever the end after a hang or a fault waits on, the process ends by the deadline.
    EndDeadline deadline([] {
        ConsoleText::WriteDirect(stdout,
                                 "Das Ende überschreitet seine Frist: die Prüfung endet "
                                 "sofort.\n");
        ProcessEnd::EndNow(CrashGuard::Count() > 0 ? LibraryCheck::LibraryCrashed
                                                   : LibraryCheck::SomeFailed);
    });
    Watchdog::Ends ends;
    ends.endBegins = [&](int64_t budgetNs) {
        deadline.arm(budgetNs);
        report.printDirect();
    };
    const auto endNow = [&](int checkStatus) {
        const int status = finish(checkStatus);
        keepOpen.wait();
        ProcessEnd::EndNow(status);
    };
    ends.afterHang = [&] { endNow(LibraryCheck::SomeFailed); };
    // The thread that crashed sleeps in the library for good: the process ends from here.
    ends.afterCrash = [&] { endNow(LibraryCheck::LibraryCrashed); };
    ends.interruptedInCall = [&] {
        report.note("Abgebrochen, während ein Aufruf nicht zurückkehrt: die Karten sind nicht "
                    "gestoppt und geschlossen.");
        ProcessEnd::EndAsInterrupted();
    };
    int status = 0;
    {
        Watchdog watchdog(check, gate, a.hangLimitSeconds, interrupted, ends);
        status = check.run();
        while (!gate.holds()) // the watchdog took the library and ends the process
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return finish(status);
}
