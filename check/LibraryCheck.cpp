#include "LibraryCheck.h"

#include "FrameBuilder.h"
#include "Global.h"
#include "MonotonicClock.h"
#include "Pelox_dll.h"

#include <algorithm>
#include <cmath>

namespace {

using R = CheckReport;

// The frames each card draws, each for the set time: few points fast, the window's size, and
// the most a card takes at a high rate.
constexpr int32_t Cases[3][2] = {{8, 1000}, {402, 30000}, {20001, 100000}};
// A stopped card reports room at once; this is "at once" for a card behind a bus.
constexpr double RoomAfterStopLimitMs = 50;

double nowMs()
{
    return double(MonotonicNs()) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = size_t(std::ceil(p / 100 * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

std::string card(int n)
{
    return "Karte " + std::to_string(n);
}

// "Pelox_SendFrame: Fehler -4 (PELOX_...)": a call's negative result, with its name.
std::string callError(const char *call, int32_t result)
{
    return std::string(call) + ": Fehler " + std::to_string(result) + " ("
        + Pelox_ResultName(result) + ")";
}

} // namespace

void CallWatch::begin(const char *call)
{
    since = MonotonicNs();
    current = call;
}

void CallWatch::end()
{
    current = nullptr;
}

const char *CallWatch::hung(int64_t limitNs) const
{
    const char *call = current;
    return call && MonotonicNs() - since > limitNs ? call : nullptr;
}

LibraryCheck::LibraryCheck(const CheckOptions &options, CheckReport &report, CallWatch &watch,
                           const std::atomic<bool> &interrupted)
    : options(options)
    , report(report)
    , watch(watch)
    , interrupted(interrupted)
{ }

LibraryCheck::Status LibraryCheck::run()
{
    if (!loadLibrary())
        return LibraryUnusable;
    checkVersion();
    const int count = checkCount();
    openCards(count);
    for (const Card &c : openCardsNow()) {
        for (const auto &[points, rate] : Cases) {
            if (!interrupted)
                checkRate(c, {points, rate});
        }
    }
    for (const Card &c : openCardsNow()) {
        if (!interrupted)
            checkAfterStop(c);
    }
    closeCards();
    if (interrupted) {
        report.note("Abgebrochen: die Karten sind gestoppt und geschlossen.");
        return SomeFailed;
    }
    return report.anyFailed() ? SomeFailed : AllPassed;
}

bool LibraryCheck::loadLibrary()
{
    Pelox_dll::SetProgramName("pelox-pruefen");
    if (!options.libraryFile.empty())
        Pelox_dll::UseLibraryFile(options.libraryFile);
    const auto bindings = Pelox_dll::BindAll();
    const auto failure = Pelox_dll::TakeFailure();
    using Failure = Pelox_dll::BindingFailure;
    const std::string bits = std::to_string(sizeof(void *) * 8) + " Bit";
    if (failure.kind == Failure::LibraryMissing || failure.kind == Failure::WrongBitness) {
        const std::string reason = failure.kind == Failure::WrongBitness
            ? "falsche Bitbreite: dieses Programm hat " + bits
                + ", die Bibliothek nicht (Windows-Fehler 193)"
            : "nicht gefunden oder nicht ladbar";
        report.add(1, "Bibliothek laden", failure.loaderMessage, R::Failed, reason);
        return false;
    }
    report.add(1, "Bibliothek laden", Pelox_dll::LoadedLibraryFile() + ", " + bits, R::Passed);
    for (const auto &b : bindings) {
        if (b.exportName.empty()) {
            missingEntryPoints.push_back(b.entryPoint);
            report.add(1, "Einstiegspunkt " + b.entryPoint, "fehlt", R::Failed);
        } else {
            report.add(1, "Einstiegspunkt " + b.entryPoint, "Export " + b.exportName, R::Passed);
        }
    }
    return true;
}

bool LibraryCheck::missing(const char *entryPoint) const
{
    return std::find(missingEntryPoints.begin(), missingEntryPoints.end(), entryPoint)
        != missingEntryPoints.end();
}

// "Pelox_SendFrame fehlt" for the first of the entry points that is missing; empty if none is.
std::string LibraryCheck::missingText(std::initializer_list<const char *> entryPoints) const
{
    for (const char *e : entryPoints) {
        if (missing(e))
            return std::string(e) + " fehlt";
    }
    return std::string();
}

void LibraryCheck::checkVersion()
{
    if (missing("Pelox_GetApiVersion"))
        return report.add(2, "Pelox_GetApiVersion", "", R::Skipped, "Pelox_GetApiVersion fehlt");
    const int32_t version
        = watched("Pelox_GetApiVersion", [] { return int32_t(Pelox_dll::Pelox_GetApiVersion()); });
    const std::string value = "Version " + std::to_string(version);
    if (version <= 0)
        report.add(2, "Pelox_GetApiVersion", value, R::Failed, "keine gültige Version");
    else if (version < MinApiVersion)
        report.add(2, "Pelox_GetApiVersion", value, R::Passed,
                   "Warnung: alte Pelox.dll, unter " + std::to_string(MinApiVersion));
    else
        report.add(2, "Pelox_GetApiVersion", value, R::Passed);
}

int LibraryCheck::checkCount()
{
    if (missing("Pelox_GetPhysicalDevices")) {
        report.add(3, "Pelox_GetPhysicalDevices", "", R::Skipped, "Pelox_GetPhysicalDevices fehlt");
        return 0;
    }
    const int32_t count
        = watched("Pelox_GetPhysicalDevices", [] { return Pelox_dll::Pelox_GetPhysicalDevices(); });
    const std::string value = std::to_string(count) + " Karten";
    if (count < 0) {
        report.add(3, "Pelox_GetPhysicalDevices", value, R::Failed,
                   "Fehler " + std::to_string(count));
        return 0;
    }
    if (count == 0) {
        report.add(3, "Pelox_GetPhysicalDevices", value, R::Failed, "keine Karte angeschlossen");
        return 0;
    }
    report.add(3, "Pelox_GetPhysicalDevices", value, R::Passed,
               count > Global::MaxCards ? "nur die Karten 1 bis 10 werden geprüft" : "");
    return std::min(count, Global::MaxCards);
}

void LibraryCheck::openCards(int count)
{
    for (int n = 1; n <= count && !interrupted; ++n) {
        if (missing("Pelox_OpenDevice")) {
            report.add(4, card(n) + " öffnen", "", R::Skipped, "Pelox_OpenDevice fehlt");
            continue;
        }
        const int32_t handle
            = watched("Pelox_OpenDevice", [n] { return Pelox_dll::Pelox_OpenDevice(n, 0); });
        const std::string value = "Handle " + std::to_string(handle);
        if (handle == 0) {
            report.add(4, card(n) + " öffnen", value, R::Failed, "nicht geöffnet");
            continue;
        }
        std::lock_guard lock(cardsMutex);
        const auto same = std::find_if(cards.begin(), cards.end(),
                                       [handle](const Card &c) { return c.handle == handle; });
        if (same != cards.end()) {
            report.add(4, card(n) + " öffnen", value, R::Failed,
                       "dasselbe Handle wie " + card(same->number) + "; wird nicht benutzt");
            continue;
        }
        cards.push_back({n, handle});
        report.add(4, card(n) + " öffnen", value, R::Passed);
    }
}

std::vector<LibraryCheck::Card> LibraryCheck::openCardsNow()
{
    std::lock_guard lock(cardsMutex);
    return cards;
}

// A blanked frame of the given size, or the window's figure in red: its 8 or 402 points, or for
// 20001 points its 402 again and again.
const FramePoint *LibraryCheck::frameOf(int32_t points)
{
    frame.assign(size_t(points), FramePoint {});
    if (!options.visible)
        return frame.data();
    std::vector<FramePoint> figure(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(points == 8 ? 150 : 10000, 100, {255, 0, 0}, winkel, figure.data(),
                             last);
    for (int32_t i = 0; i < points; ++i)
        frame[size_t(i)] = figure[size_t(i % (last + 1))];
    return frame.data();
}

// Sends frames for the set time, each once the card reports room. The card draws at its rate
// when the room reports come one frame's length apart: the frames per second follow from the
// median period between reports, from the third report on (the card's two slots full).
void LibraryCheck::checkRate(const Card &c, FrameCase fc)
{
    const std::string what = card(c.number) + ", " + std::to_string(fc.points) + " Punkte bei "
        + std::to_string(fc.rate) + " Punkten/s" + (options.visible ? " (rot)" : " (dunkel)");
    const std::string absent = missingText({"Pelox_WaitForBuffer", "Pelox_SendFrame"});
    if (!absent.empty())
        return report.add(5, what, "", R::Skipped, absent);

    const FramePoint *points = frameOf(fc.points);
    const double frameMs = 1000.0 * fc.points / fc.rate;
    const double roomLimitMs = 2 * frameMs + 100;
    const double runMs = std::max(options.seconds * 1000, 8 * frameMs);
    std::vector<double> roomAt;
    long long polls = 0;
    std::string failure;
    const double start = nowMs();
    while (failure.empty() && !interrupted && nowMs() - start < runMs) {
        const double waitStart = nowMs();
        int16_t buffer = 0;
        for (;;) {
            int32_t buffer2 = 0;
            buffer = 0;
            const int32_t r = watched("Pelox_WaitForBuffer", [&] {
                return Pelox_dll::Pelox_WaitForBuffer(c.handle, 0, &buffer2, &buffer);
            });
            ++polls;
            if (r < 0) {
                failure = callError("Pelox_WaitForBuffer", r);
                break;
            }
            if (buffer == 1 || interrupted)
                break;
            if (nowMs() - waitStart > roomLimitMs) {
                failure = "kein Platz für ein Bild innerhalb "
                    + CheckReport::Decimal(roomLimitMs, 0) + " ms";
                break;
            }
        }
        if (!failure.empty() || buffer != 1)
            break;
        roomAt.push_back(nowMs());
        const int32_t r = watched("Pelox_SendFrame", [&] {
            return Pelox_dll::Pelox_SendFrame(c.handle, points, fc.points, fc.rate, 0, 0);
        });
        if (r < 0)
            failure = callError("Pelox_SendFrame", r);
    }
    if (!missing("Pelox_StopFrame"))
        watched("Pelox_StopFrame", [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    if (interrupted)
        return report.add(5, what, "", R::Skipped, "abgebrochen");
    if (!failure.empty())
        return report.add(5, what, std::to_string(roomAt.size()) + " Bilder", R::Failed, failure);

    // The first two reports come at once (both slots free); the rate shows from the third on.
    std::vector<double> periods;
    for (size_t i = 3; i < roomAt.size(); ++i)
        periods.push_back(roomAt[i] - roomAt[i - 1]);
    if (periods.size() < 2)
        return report.add(5, what, std::to_string(roomAt.size()) + " Bilder", R::Failed,
                          "zu wenige Bilder für eine Messung");
    // From the median period: a moment in which this program was not scheduled, and the card
    // redrew a frame meanwhile, lengthens one period, not the card's rate.
    const double fps = 1000 / percentile(periods, 50);
    const double expected = 1000 / frameMs;
    const double share = fps / expected;
    const std::string value = CheckReport::Decimal(fps, 2) + " Bilder/s, erwartet "
        + CheckReport::Decimal(expected, 2) + " (" + CheckReport::Decimal(100 * share, 1)
        + " %), Periode p50 " + CheckReport::Decimal(percentile(periods, 50), 3) + " ms, p99 "
        + CheckReport::Decimal(percentile(periods, 99), 3) + " ms, "
        + std::to_string(polls / (long long)roomAt.size()) + " Abfragen je Bild";
    if (std::fabs(share - 1) > RateTolerance)
        return report.add(5, what, value, R::Failed, "mehr als 2 % neben der Rate");
    report.add(5, what, value, R::Passed);
}

// A stopped card has both slots empty: it reports room at once and takes a new frame.
void LibraryCheck::checkAfterStop(const Card &c)
{
    const std::string what = card(c.number) + " nach Pelox_StopFrame";
    const std::string absent
        = missingText({"Pelox_WaitForBuffer", "Pelox_SendFrame", "Pelox_StopFrame"});
    if (!absent.empty())
        return report.add(6, what, "", R::Skipped, absent);
    const FramePoint *points = frameOf(402);
    const auto send = [&] {
        return watched("Pelox_SendFrame", [&] {
            return Pelox_dll::Pelox_SendFrame(c.handle, points, 402, 30000, 0, 0);
        });
    };
    send();
    send(); // both slots full
    watched("Pelox_StopFrame", [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    const double stoppedAt = nowMs();
    int16_t buffer = 0;
    while (buffer != 1 && nowMs() - stoppedAt <= RoomAfterStopLimitMs && !interrupted) {
        int32_t buffer2 = 0;
        buffer = 0;
        watched("Pelox_WaitForBuffer",
                [&] { return Pelox_dll::Pelox_WaitForBuffer(c.handle, 0, &buffer2, &buffer); });
    }
    const double roomMs = nowMs() - stoppedAt;
    if (buffer != 1)
        return report.add(6, what, "kein Platz nach " + CheckReport::Decimal(roomMs, 1) + " ms",
                          R::Failed, "ein gestoppter Kartenpuffer ist leer");
    const int32_t sent = send();
    watched("Pelox_StopFrame", [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    const std::string value = "Platz nach " + CheckReport::Decimal(roomMs, 3)
        + " ms, neues Bild: Ergebnis " + std::to_string(sent);
    report.add(6, what, value, sent >= 0 ? R::Passed : R::Failed,
               sent >= 0 ? "" : "das neue Bild wurde nicht angenommen");
}

void LibraryCheck::closeCards()
{
    std::lock_guard lock(cardsMutex);
    for (const Card &c : cards) {
        const int32_t stopped = missing("Pelox_StopFrame")
            ? 0
            : watched("Pelox_StopFrame", [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
        const int32_t closed = missing("Pelox_CloseDevice")
            ? -1
            : watched("Pelox_CloseDevice", [&] { return Pelox_dll::Pelox_CloseDevice(c.handle); });
        const std::string value
            = "Ergebnis " + std::to_string(stopped) + " und " + std::to_string(closed);
        const bool ok = stopped >= 0 && closed >= 0;
        report.add(7, card(c.number) + " stoppen und schließen", value, ok ? R::Passed : R::Failed,
                   missing("Pelox_CloseDevice") ? "Pelox_CloseDevice fehlt" : "");
    }
    cards.clear();
}
