#include "LibraryCheck.h"

#include "FrameBuilder.h"
#include "Global.h"
#include "MonotonicClock.h"
#include "Pelox_dll.h"
#include "ProcessName.h"
#include "ResultText.h"
#include "RoomSchedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

using R = CheckReport;
using Fields = CheckReport::Fields;

// The frames each card draws, each for the set time: few points fast, the window's size, and
// the most a card takes at a high rate.
constexpr int32_t Cases[3][2] = {{8, 1000}, {402, 30000}, {20001, 100000}};
// A stopped card reports room at once; this is "at once" for a card behind a bus.
constexpr double RoomAfterStopLimitMs = 50;

double nowMs()
{
    return double(MonotonicNs()) / 1e6;
}

// Reads ns as a time since the epoch of steady_clock, so it must come from the same clock as
// MonotonicNs. A moment already past returns at once.
void sleepUntilNs(int64_t ns)
{
    using namespace std::chrono;
    std::this_thread::sleep_until(
        steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(ns))));
}

// Nearest rank on a sorted copy: the result is a measured value, never an average of two. With
// four values p50 gives ceil(2) - 1 = index 1, the lower of the middle two; with ten values p99
// gives ceil(9.9) - 1 = index 9, the largest.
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

std::string cardCount(int32_t n)
{
    return std::to_string(n) + (n == 1 ? " Karte" : " Karten");
}

std::string frameCount(size_t n)
{
    return std::to_string(n) + (n == 1 ? " Bild" : " Bilder");
}

// "Pelox_SendFrame: Fehler -4: Rate außerhalb des Bereichs": a call's negative result, with its
// name and the meaning the window gives it.
std::string callError(const char *call, int32_t result)
{
    return std::string(call) + ": " + ErrorText(result);
}

// "Ergebnis 0", or a failure with its meaning: "Fehler -1: Handle unbekannt oder geschlossen".
std::string resultText(int32_t result)
{
    return result >= 0 ? "Ergebnis " + std::to_string(result) : ErrorText(result);
}

// Makes the int64_t alternative of Value explicit, so an int32_t is never weighed against bool or
// double. It also gives expressions such as `card ? number(card) : nullptr` a common type.
CheckReport::Value number(int64_t n)
{
    return n;
}

} // namespace

// The report, the gate and the flag hold a mutex or an atomic and cannot be copied, so the check
// refers to the caller's objects, which must outlive it.
LibraryCheck::LibraryCheck(const CheckOptions &options, CheckReport &report, CallGate &gate,
                           const std::atomic<bool> &interrupted)
    : options(options)
    , report(report)
    , gate(gate)
    , interrupted(interrupted)
{ }

LibraryCheck::Status LibraryCheck::run()
{
    for (const char *key : {"library", "bits", "api_version", "cards"})
        report.describe(key, nullptr);
    report.describe("cards_left_open", std::vector<int64_t> {});
    try {
        return runChecks();
    } catch (const CallGate::Abandoned &) {
        return SomeFailed;
    }
}

LibraryCheck::Status LibraryCheck::runChecks()
{
    if (!loadLibrary())
        return LibraryUnusable;
    step = 2;
    checkVersion();
    step = 3;
    const int count = checkCount();
    step = 4;
    openCards(count);
    step = 5;
    for (const Card &c : openCardsNow()) {
        for (const auto &[points, rate] : Cases) {
            if (!interrupted && wrongConvention.empty())
                checkRate(c, {points, rate});
        }
    }
    step = 6;
    for (const Card &c : openCardsNow()) {
        if (!interrupted && wrongConvention.empty())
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
    // Loading runs the library's own start-up code, which may hang like any call.
    const auto bindings = callLibrary(CallGate::LoadCall, 0, [] { return Pelox_dll::BindAll(); });
    const auto failure = Pelox_dll::TakeFailure();
    using Failure = Pelox_dll::BindingFailure;
    const int64_t bits = int64_t(sizeof(void *) * 8);
    const std::string bitsText = std::to_string(bits) + " Bit";
    report.describe("bits", bits);
    if (failure.kind == Failure::LibraryMissing || failure.kind == Failure::WrongBitness) {
        // The loader's message, the text of the line, says the error code already.
        std::string reason
            = failure.remedy.empty() ? "nicht gefunden oder nicht ladbar" : failure.remedy;
        if (failure.kind == Failure::WrongBitness)
            reason = "falsche Bitbreite: "
                + (failure.remedy.empty()
                       ? "dieses Programm hat " + bitsText + ", die Bibliothek nicht"
                       : failure.remedy);
        report.add(1, "Bibliothek laden", failure.loaderMessage, R::Failed, reason,
                   {{"loader_message", failure.loaderMessage},
                    {"wrong_bitness", failure.kind == Failure::WrongBitness},
                    {"system_error", number(failure.systemError)}});
        return false;
    }
    const std::string path = Pelox_dll::LoadedLibraryFile();
    report.describe("library", path);
    report.add(1, "Bibliothek laden", path + ", " + bitsText, R::Passed, "",
               {{"library", path}, {"bits", bits}});
    for (const auto &b : bindings) {
        const bool found = !b.exportName.empty();
        if (!found)
            missingEntryPoints.push_back(b.entryPoint);
        report.add(1, "Einstiegspunkt " + b.entryPoint, found ? "Export " + b.exportName : "fehlt",
                   found ? R::Passed : R::Failed, "",
                   {{"entry_point", b.entryPoint},
                    {"export", found ? CheckReport::Value(b.exportName) : nullptr}});
    }
    return true;
}

// Depends on the list filled by loadLibrary(); before that, nothing counts as missing.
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
    const int32_t version = callLibrary("Pelox_GetApiVersion", 0,
                                        [] { return int32_t(Pelox_dll::Pelox_GetApiVersion()); });
    report.describe("api_version", number(version));
    const std::string value = "Version " + std::to_string(version);
    const Fields fields {{"api_version", number(version)}};
    if (version <= 0)
        report.add(2, "Pelox_GetApiVersion", value, R::Failed, "keine gültige Version", fields);
    else if (version < MinApiVersion)
        report.add(2, "Pelox_GetApiVersion", value, R::Warning,
                   "alte Pelox.dll, unter " + std::to_string(MinApiVersion), fields);
    else
        report.add(2, "Pelox_GetApiVersion", value, R::Passed, "", fields);
}

int LibraryCheck::checkCount()
{
    if (missing("Pelox_GetPhysicalDevices")) {
        report.add(3, "Pelox_GetPhysicalDevices", "", R::Skipped, "Pelox_GetPhysicalDevices fehlt");
        return 0;
    }
    const int32_t count = callLibrary("Pelox_GetPhysicalDevices", 0,
                                      [] { return Pelox_dll::Pelox_GetPhysicalDevices(); });
    report.describe("cards", number(count));
    const std::string value = cardCount(count);
    const Fields fields {{"cards", number(count)},
                         {"cards_checked", number(std::clamp(count, 0, Global::MaxCards))}};
    if (count < 0) {
        report.add(3, "Pelox_GetPhysicalDevices", value, R::Failed,
                   "Fehler " + std::to_string(count), fields);
        return 0;
    }
    if (count == 0) {
        report.add(3, "Pelox_GetPhysicalDevices", value, R::Failed, "keine Karte angeschlossen",
                   fields);
        return 0;
    }
    report.add(3, "Pelox_GetPhysicalDevices", value, R::Passed,
               count > Global::MaxCards ? "nur die Karten 1 bis 10 werden geprüft" : "", fields);
    return std::min(count, Global::MaxCards);
}

// A card that could not be stopped or closed is never opened: nothing is sent to it.
void LibraryCheck::openCards(int count)
{
    const std::string absent
        = missingText({"Pelox_OpenDevice", "Pelox_StopFrame", "Pelox_CloseDevice"});
    for (int n = 1; n <= count && !interrupted; ++n) {
        if (!absent.empty()) {
            report.add(4, card(n) + " öffnen", "", R::Skipped, absent, {{"card", number(n)}});
            continue;
        }
        const int32_t handle
            = callLibrary("Pelox_OpenDevice", n, [n] { return Pelox_dll::Pelox_OpenDevice(n, 0); });
        const std::string value = "Handle " + std::to_string(handle);
        const Fields fields {{"card", number(n)}, {"handle", number(handle)}};
        if (handle == 0) {
            // Who holds it, where the library tells (the simulated cards do), as the window says.
            const int32_t holder
                = gate.call("PeloxSim_GetCardHolder", n, [n] { return Pelox_dll::CardHolder(n); });
            const std::string reason = holder > 0 ? "nicht geöffnet: belegt ("
                    + ProcessName::Holder(holder, ProcessName::Of(holder)) + ")"
                                                  : "nicht geöffnet";
            report.add(4, card(n) + " öffnen", value, R::Failed, reason, fields);
            continue;
        }
        std::unique_lock lock(cardsMutex);
        const auto same = std::find_if(cards.begin(), cards.end(),
                                       [handle](const Card &c) { return c.handle == handle; });
        if (same != cards.end()) {
            const int other = same->number;
            lock.unlock();
            report.add(4, card(n) + " öffnen", value, R::Failed,
                       "dasselbe Handle wie " + card(other) + "; wird nicht benutzt", fields);
            continue;
        }
        cards.push_back({n, handle});
        lock.unlock();
        report.add(4, card(n) + " öffnen", value, R::Passed, "", fields);
    }
}

std::vector<LibraryCheck::Card> LibraryCheck::openCardsNow()
{
    std::lock_guard lock(cardsMutex);
    return cards;
}

int LibraryCheck::openCardCount()
{
    std::lock_guard lock(cardsMutex);
    return int(cards.size());
}

// The card leaves the list before its stop and close, so that after a hang in one of them no
// thread stops or closes it a second time.
std::optional<LibraryCheck::Card> LibraryCheck::takeOpenCard()
{
    std::lock_guard lock(cardsMutex);
    if (cards.empty())
        return std::nullopt;
    const Card c = cards.front();
    cards.erase(cards.begin());
    closing = c.number;
    return c;
}

std::vector<int> LibraryCheck::cardsLeftOpen()
{
    std::lock_guard lock(cardsMutex);
    std::vector<int> left;
    if (closing != 0)
        left.push_back(closing);
    for (const Card &c : cards)
        left.push_back(c.number);
    return left;
}

// "Nicht gestoppt und geschlossen: Karte 2, Karte 3".
void LibraryCheck::reportLeftOpen(const std::vector<int> &left)
{
    if (left.empty())
        return;
    std::string text = "Nicht gestoppt und geschlossen: ";
    std::vector<int64_t> numbers;
    for (const int n : left) {
        text += (numbers.empty() ? "" : ", ") + card(n);
        numbers.push_back(n);
    }
    report.describe("cards_left_open", numbers);
    report.note(text);
}

// A blanked frame of the given size, or the window's figure in red: its 8 or 402 points, or for
// 20001 points its 402 again and again.
const FramePoint *LibraryCheck::frameOf(int32_t points)
{
    // The returned pointer leads into this one member buffer, so it is valid only until the next
    // frameOf() call, which may reallocate and overwrites the points.
    frame.assign(size_t(points), FramePoint {});
    if (!options.visible)
        return frame.data();
    std::vector<FramePoint> figure(PELOX_MAX_POINTS);
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(points == 8 ? 150 : 10000, 100, {255, 0, 0}, winkel, figure.data(),
                             last);
    // Repeats the figure by index modulo its length. With 402 points in the figure, 20001 points
    // make 49 whole figures and the first 303 points of another.
    for (int32_t i = 0; i < points; ++i)
        frame[size_t(i)] = figure[size_t(i % (last + 1))];
    return frame.data();
}

// Sends frames for the set time (longer when it counted too few periods), each once the card
// reports room. The card draws at its rate when the room reports come one frame's length apart:
// the frames per second follow from the median period between reports, from the third report on
// (the card's two slots full). Between reports the check sleeps through most of the frame being
// drawn (RoomSchedule).
void LibraryCheck::checkRate(const Card &c, FrameCase fc)
{
    const std::string what = card(c.number) + ", " + std::to_string(fc.points) + " Punkte bei "
        + std::to_string(fc.rate) + " Punkten/s" + (options.visible ? " (rot)" : " (dunkel)");
    Fields fields {{"card", number(c.number)},
                   {"points", number(fc.points)},
                   {"rate", number(fc.rate)},
                   {"visible", options.visible}};
    const std::string absent = missingText({"Pelox_WaitForBuffer", "Pelox_SendFrame"});
    if (!absent.empty())
        return report.add(5, what, "", R::Skipped, absent, fields);

    const FramePoint *points = frameOf(fc.points);
    const double frameMs = 1000.0 * fc.points / fc.rate;
    const double roomLimitMs = 2 * frameMs + 100;
    const double runMs = std::max(options.seconds * 1000, 8 * frameMs);
    RoomSchedule schedule(int64_t(frameMs * 1e6));
    long long polls = 0;
    std::string failure;
    const char *failedCall = nullptr; // the call that failed, and its result, for the JSON
    int32_t error = 0;
    const auto callFailed = [&](const char *call, int32_t result) {
        failure = callError(call, result);
        failedCall = call;
        error = result;
    };
    const int64_t startNs = MonotonicNs();
    const int64_t runNs = int64_t(runMs * 1e6);
    while (failure.empty() && !interrupted && schedule.measuring(MonotonicNs() - startNs, runNs)) {
        const double waitStart = nowMs();
        int64_t lastFullNs = MonotonicNs(); // the last moment the card is known to have no room
        const int64_t wakeAt = schedule.wakeAtNs();
        const bool slept = wakeAt > lastFullNs;
        if (slept)
            sleepUntilNs(wakeAt);
        const long long pollsBefore = polls;
        int16_t buffer = 0;
        for (;;) {
            int32_t buffer2 = 0;
            buffer = 0;
            const int64_t pollStartNs = MonotonicNs();
            const int32_t r = callLibrary("Pelox_WaitForBuffer", c.number, [&] {
                return Pelox_dll::Pelox_WaitForBuffer(c.handle, 0, &buffer2, &buffer);
            });
            ++polls;
            if (r < 0) {
                callFailed("Pelox_WaitForBuffer", r);
                break;
            }
            if (buffer == 1 || interrupted)
                break;
            lastFullNs = pollStartNs;
            if (nowMs() - waitStart > roomLimitMs) {
                failure = "kein Platz für ein Bild innerhalb "
                    + CheckReport::Decimal(roomLimitMs, 0) + " ms";
                break;
            }
        }
        if (!failure.empty() || buffer != 1)
            break;
        schedule.reported(MonotonicNs(), lastFullNs, slept && polls == pollsBefore + 1);
        const int32_t r = callLibrary("Pelox_SendFrame", c.number, [&] {
            return Pelox_dll::Pelox_SendFrame(c.handle, points, fc.points, fc.rate, 0, 0);
        });
        if (r < 0)
            callFailed("Pelox_SendFrame", r);
    }
    if (!missing("Pelox_StopFrame"))
        callLibrary("Pelox_StopFrame", c.number,
                    [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    const size_t frames = schedule.reports();
    fields.push_back({"frames", number(int64_t(frames))});
    if (interrupted)
        return report.add(5, what, "", R::Skipped, "abgebrochen", fields);
    if (failedCall)
        fields.insert(fields.end(),
                      {{"failed_call", std::string(failedCall)}, {"error", number(error)}});
    if (!failure.empty())
        return report.add(5, what, frameCount(frames), R::Failed, failure, fields);

    const std::vector<double> periods = schedule.periodsMs();
    if (periods.size() < 2)
        return report.add(5, what, frameCount(frames), R::Failed,
                          "zu wenige Bilder für eine Messung", fields);
    // From the median period: a moment in which this program was not scheduled, and the card
    // redrew a frame meanwhile, lengthens one period, not the card's rate.
    const double p50 = percentile(periods, 50);
    const double p99 = percentile(periods, 99);
    const double fps = 1000 / p50;
    const double expected = 1000 / frameMs;
    const double share = fps / expected;
    const long long pollsPerFrame = polls / (long long)frames;
    const std::string value = CheckReport::Decimal(fps, 2) + " Bilder/s, erwartet "
        + CheckReport::Decimal(expected, 2) + " (" + CheckReport::Decimal(100 * share, 1)
        + " %), Periode p50 " + CheckReport::Decimal(p50, 3) + " ms, p99 "
        + CheckReport::Decimal(p99, 3) + " ms, " + std::to_string(pollsPerFrame)
        + " Abfragen je Bild, bis die Karte Platz meldete (Pelox_WaitForBuffer)";
    fields.insert(fields.end(),
                  {{"periods", number(int64_t(periods.size()))},
                   {"fps", CheckReport::Rounded(fps, 3)},
                   {"fps_expected", CheckReport::Rounded(expected, 3)},
                   {"fps_share", CheckReport::Rounded(share, 4)},
                   {"period_p50_ms", CheckReport::Rounded(p50, 3)},
                   {"period_p99_ms", CheckReport::Rounded(p99, 3)},
                   {"polls_per_frame", number(pollsPerFrame)}});
    if (std::fabs(share - 1) > RateTolerance)
        return report.add(5, what, value, R::Failed, "mehr als 2 % neben der Rate", fields);
    report.add(5, what, value, R::Passed, "", fields);
}

// A stopped card has both slots empty: it reports room at once and takes a new frame.
void LibraryCheck::checkAfterStop(const Card &c)
{
    const std::string what = card(c.number) + " nach Pelox_StopFrame";
    const Fields cardField {{"card", number(c.number)}};
    const std::string absent
        = missingText({"Pelox_WaitForBuffer", "Pelox_SendFrame", "Pelox_StopFrame"});
    if (!absent.empty())
        return report.add(6, what, "", R::Skipped, absent, cardField);
    const FramePoint *points = frameOf(402);
    const auto send = [&] {
        return callLibrary("Pelox_SendFrame", c.number, [&] {
            return Pelox_dll::Pelox_SendFrame(c.handle, points, 402, 30000, 0, 0);
        });
    };
    const auto stop = [&] {
        return callLibrary("Pelox_StopFrame", c.number,
                           [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    };
    send();
    send(); // both slots full
    stop();
    const double stoppedAt = nowMs();
    int16_t buffer = 0;
    while (buffer != 1 && nowMs() - stoppedAt <= RoomAfterStopLimitMs && !interrupted) {
        int32_t buffer2 = 0;
        buffer = 0;
        callLibrary("Pelox_WaitForBuffer", c.number,
                    [&] { return Pelox_dll::Pelox_WaitForBuffer(c.handle, 0, &buffer2, &buffer); });
    }
    const double roomMs = nowMs() - stoppedAt;
    if (buffer != 1)
        return report.add(6, what, "kein Platz nach " + CheckReport::Decimal(roomMs, 1) + " ms",
                          R::Failed, "ein gestoppter Kartenpuffer ist leer",
                          {{"card", number(c.number)}, {"room_after_stop_ms", nullptr}});
    const int32_t sent = send();
    stop();
    const std::string value
        = "Platz nach " + CheckReport::Decimal(roomMs, 3) + " ms, neues Bild: " + resultText(sent);
    report.add(6, what, value, sent >= 0 ? R::Passed : R::Failed,
               sent >= 0 ? "" : "das neue Bild wurde nicht angenommen",
               {{"card", number(c.number)},
                {"room_after_stop_ms", CheckReport::Rounded(roomMs, 3)},
                {"send_result", number(sent)}});
}

void LibraryCheck::closeCards()
{
    step = 7;
    while (const auto c = takeOpenCard()) {
        closeCard(*c);
        std::lock_guard lock(cardsMutex);
        closing = 0;
    }
}

// A card that cannot be stopped is a failure even when it closes: the check cannot tell that it
// went dark.
void LibraryCheck::closeCard(const Card &c)
{
    const bool canStop = !missing("Pelox_StopFrame");
    const bool canClose = !missing("Pelox_CloseDevice");
    std::optional<int32_t> stopped, closed;
    if (canStop)
        stopped = callLibrary("Pelox_StopFrame", c.number,
                              [&] { return Pelox_dll::Pelox_StopFrame(c.handle); });
    if (canClose)
        closed = callLibrary("Pelox_CloseDevice", c.number,
                             [&] { return Pelox_dll::Pelox_CloseDevice(c.handle); });
    std::string value;
    if (stopped && closed && *stopped >= 0 && *closed >= 0)
        value = "Ergebnis " + std::to_string(*stopped) + " und " + std::to_string(*closed);
    else
        value
            = (stopped ? "Stoppen: " + resultText(*stopped) : std::string("Pelox_StopFrame fehlt"))
            + ", "
            + (closed ? "Schließen: " + resultText(*closed)
                      : std::string("Pelox_CloseDevice fehlt"));
    std::string reason;
    if (!canStop)
        reason = "die Karte wurde nicht gestoppt";
    else if (!canClose)
        reason = "die Karte wurde nicht geschlossen";
    else if (*stopped < 0 || *closed < 0)
        reason = "Fehler beim Stoppen oder Schließen";
    const auto result = [](const std::optional<int32_t> &r) {
        return r ? CheckReport::Value(int64_t(*r)) : nullptr;
    };
    report.add(7, card(c.number) + " stoppen und schließen", value,
               reason.empty() ? R::Passed : R::Failed, reason,
               {{"card", number(c.number)},
                {"stop_result", result(stopped)},
                {"close_result", result(closed)}});
}

// "4. Aufrufkonvention Pelox_OpenDevice: der Stapelzeiger steht nach dem Aufruf 8 Bytes daneben –
// nicht bestanden (…)".
void LibraryCheck::reportWrongConvention(const char *entryPoint, int32_t offBytes)
{
    if (!wrongConvention.insert(entryPoint).second)
        return;
    const int32_t bytes = offBytes < 0 ? -offBytes : offBytes;
    report.add(step, std::string("Aufrufkonvention ") + entryPoint,
               "der Stapelzeiger steht nach dem Aufruf " + std::to_string(bytes) + " Bytes daneben",
               R::Failed,
               "die Bibliothek ist mit cdecl gebaut, verlangt ist __stdcall; die Messungen "
               "entfallen",
               {{"entry_point", std::string(entryPoint)},
                {"stack_off_bytes", number(offBytes)},
                {"calling_convention", std::string("cdecl")}});
}

// Meant for a thread other than the stuck one. It does not wait for that thread, because the
// report's mutex is not held during a library call. With a limit of 2.5 the value reads "kehrt
// seit 2,5 s nicht zurück".
void LibraryCheck::reportHung(const CallGate::Call &call, double limitSeconds)
{
    const std::string value
        = "kehrt seit " + CheckReport::Seconds(limitSeconds) + " s nicht zurück";
    const std::string about = call.card ? card(call.card) + "; " : std::string();
    const Fields fields {{"call", std::string(call.name)},
                         {"card", call.card ? number(call.card) : nullptr},
                         {"limit_s", limitSeconds}};
    // The name is compared as text, not as a pointer. A hang while loading belongs to step 1; any
    // other hang is listed under step 7, whichever step made the call.
    if (std::string(call.name) == CallGate::LoadCall)
        report.add(1, "Bibliothek laden", value, R::Failed, "die Prüfung endet hier", fields);
    else
        report.add(7, "Aufruf " + std::string(call.name), value, R::Failed,
                   about + "die Prüfung endet hier", fields);
}

// "4. Aufruf Pelox_OpenDevice: abgestürzt mit Zugriffsverletzung (Ausnahme 0xC0000005) – nicht
// bestanden (Karte 1; die Prüfung endet hier)"; "5. Thread der Bibliothek: abgestürzt mit …".
void LibraryCheck::reportCrash(const CrashGuard::Crash &crash, bool late)
{
    std::string value = "abgestürzt mit " + crash.text;
    if (crash.how == "abort")
        value = "abgebrochen mit " + crash.text;
    else if (crash.how == "exit")
        value = "beendet das Programm mit " + crash.text;
    const std::string call = crash.call ? crash.call : "";
    std::string reason = crash.card ? card(crash.card) + "; " : std::string();
    if (crash.onLibraryThread)
        reason += "auf einem Thread, den die Bibliothek gestartet hat; ";
    reason += late ? "nach dem Zeitlimit" : "die Prüfung endet hier";
    const Fields fields {
        {"call", call.empty() ? CheckReport::Value(nullptr) : call},
        {"card", crash.card ? number(crash.card) : nullptr},
        {"ended_by", crash.how},
        {"crash", crash.kind},
        {"crash_code", number(crash.code)},
        {"exit_code", crash.how == "exit" && crash.exitCodeKnown ? number(crash.code) : nullptr},
        {"thread", std::string(crash.onLibraryThread ? "library" : "check")}};
    if (call == CallGate::LoadCall)
        report.add(1, "Bibliothek laden", value, R::Failed, reason, fields);
    else if (call.empty())
        report.add(step, "Thread der Bibliothek", value, R::Failed, reason, fields);
    else
        report.add(step, "Aufruf " + call, value, R::Failed, reason, fields);
}
