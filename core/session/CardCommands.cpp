#include "CardCommands.h"

#include "CardGuard.h"
#include "Pelox_dll.h"
#include "ProcessName.h"
#include "ResultText.h"
#include "StackCheck.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The file and where it may be, briefly: the kinds of folder looked in, in the loader's order,
// and --bibliothek for one elsewhere; the folders themselves are on standard error. On Windows
// the error code follows, since 126 also means that a library it needs is missing.
std::string missingLibraryText(const Pelox_dll::BindingFailure &failure)
{
    std::vector<std::string> sources;
    for (const auto &folder : failure.searched) {
        if (std::find(sources.begin(), sources.end(), folder.source) == sources.end())
            sources.push_back(folder.source);
    }
    if (!sources.empty())
        sources.push_back("--bibliothek");
    std::string details;
    for (const std::string &source : sources)
        details += (details.empty() ? "" : ", ") + source;
    if (failure.systemError != 0)
        details += (details.empty() ? "" : "; ") + std::string("Windows-Fehler ")
            + std::to_string(failure.systemError);
    const std::string text = "Pelox-Bibliothek nicht gefunden: " + failure.file;
    return details.empty() ? text : text + " (" + details + ")";
}

// On Windows the loader's error code and text follow, so that a wrong bitness (193) and a missing
// export (127) read differently. A DLL of the other bitness whose own is known is said by that
// alone, the cause first and the package to take after it, short enough for the status line
// (the loader's text and the file's path are on standard error).
std::string failureText(const Pelox_dll::BindingFailure &failure)
{
    using Failure = Pelox_dll::BindingFailure;
    if (failure.kind == Failure::LibraryMissing)
        return missingLibraryText(failure);
    if (failure.kind == Failure::WrongBitness && !failure.remedy.empty())
        return failure.remedy;
    std::string text = failure.kind == Failure::WrongBitness
        ? "Pelox-Bibliothek passt nicht zu diesem Programm (32/64 Bit)"
        : "Pelox-Bibliothek unvollständig: " + failure.entryPoint + " fehlt";
    if (failure.systemError != 0)
        text += " (" + failure.loaderMessage + ")";
    return text;
}

// Card n's bit in a set of cards; none for a number that is no card.
uint32_t cardBit(int card)
{
    return card >= 1 && card <= Global::MaxCards ? 1u << card : 0u;
}

// A card whose polls fail (its handle gone, its cable out) reads otherwise than a slow one.
std::string noRoomText(int card, int32_t pollResult)
{
    if (pollResult < 0)
        return "Karte " + std::to_string(card) + " meldet beim Warten auf Platz "
            + ErrorText(pollResult);
    return "Karte " + std::to_string(card) + " hat seit "
        + std::to_string(int(CardCommands::NoRoomWarningMs / 1000))
        + " s keinen Platz für ein neues Bild";
}

} // namespace

void StatusNotice::show(CardView &view, const std::string &notice)
{
    if (!shown() || view.statusText() != text)
        before = view.statusText();
    text = notice;
    view.setStatusText(notice);
}

void StatusNotice::withdraw(CardView &view)
{
    if (shown() && view.statusText() == text)
        view.setStatusText(before);
    text.clear();
}

// Every pause of a command or tick that processes events also runs the input that came during
// the library call before it, so that a stop clicked during a poll is carried out before the send.
CardCommands::CardCommands(CardView &view, CardPlatform platform)
    : view(view)
    , platform(std::move(platform))
    , roomClock(this->platform.counter)
{
    Global::UsePerformanceCounter(this->platform.counter);
    Global::EventPump processEvents = std::move(this->platform.processEvents);
    this->platform.processEvents = [this, processEvents] {
        processEvents();
        inputs.RunWaiting();
    };
    for (Global::EventWait *sleep : {&this->platform.waitForEvents, &this->platform.doze}) {
        if (Global::EventWait wait = std::move(*sleep)) {
            *sleep = [this, wait](double ms) {
                wait(ms);
                inputs.RunWaiting();
            };
        }
    }
}

void CardCommands::Input(std::function<void()> input)
{
    inputs.Run(std::move(input));
}

void CardCommands::Search()
{
    runCommand(&CardCommands::searchCards);
}

void CardCommands::Close()
{
    runCommand(&CardCommands::closeCards);
}

// A card that is not open would be called with a handle the library never gave out (0 after a
// failed open): output does not start, and the status line says why.
void CardCommands::Start()
{
    if (!Global::IsCardOpen(Global::SelectedCard))
        return showNotOpen(Global::SelectedCard);
    notOpen.withdraw(view);
    setWanted(Command2, false);
    setWanted(Command3, false);
    view.startTimer();
}

void CardCommands::Stop()
{
    runCommand(&CardCommands::stopOutput);
}

void CardCommands::SelectCard(int card)
{
    const int previous = Global::SelectedCard;
    Global::SelectedCard = static_cast<uint8_t>(card);
    if (previous != card && (cardsFed & cardBit(previous)) && Global::IsCardOpen(previous)) {
        cardsFed &= ~cardBit(previous);
        Pelox_dll::Pelox_StopFrame(Global::CardHandles[previous]);
        forecast.forget(previous);
        reportBindingFailure();
    }
    // While output runs, a card that cannot take it is said; an open one takes the notice away.
    if (Global::IsCardOpen(card))
        notOpen.withdraw(view);
    else if (view.timerActive())
        showNotOpen(card);
}

// Why, where the library told at the search: another program holds the card.
void CardCommands::showNotOpen(int card)
{
    std::string text = "Karte " + std::to_string(card) + " ist nicht geöffnet";
    if (card >= 1 && card <= Global::MaxCards && heldBy[size_t(card)] != 0)
        text += ": belegt (" + ProcessName::Holder(heldBy[size_t(card)], heldByName[size_t(card)])
            + ")";
    notOpen.show(view, text);
}

// A command's pauses process events, so the buttons are held disabled until it ends. A window
// close that arrived meanwhile is carried out once the command is done.
void CardCommands::runCommand(void (CardCommands::*command)())
{
    if (running)
        return;
    running = true;
    updateButtons();
    view.setBusy(true);
    (this->*command)();
    showRecordingEnd();
    running = false;
    view.setBusy(false);
    updateButtons();
    if (closeRequested)
        view.closeLater();
}

void CardCommands::setWanted(Command command, bool enabled)
{
    wanted[command] = enabled;
    updateButtons();
}

void CardCommands::updateButtons()
{
    std::array<bool, 4> enabled {};
    for (size_t i = 0; i < enabled.size(); ++i)
        enabled[i] = wanted[i] && !running && !shuttingDown;
    view.setCommandsEnabled(enabled);
}

void CardCommands::wait(double ms)
{
    if (platform.waitForEvents)
        Global::Wait(ms, platform.waitForEvents);
    else
        Global::Wait(ms, platform.processEvents);
}

// Shows a missing library or entry point in the status line; true when there was one.
bool CardCommands::reportBindingFailure()
{
    const auto failure = Pelox_dll::TakeFailure();
    if (failure.kind == Pelox_dll::BindingFailure::None)
        return false;
    view.setStatusText(failureText(failure));
    return true;
}

// Every entry point the program calls is bound before the first card is opened: a library that
// lacks one (Pelox_StopFrame, say) opens no card, rather than cards that could not be stopped.
void CardCommands::searchCards()
{
    heldBy.fill(0);
    heldByName.fill({});
    Pelox_dll::BindAll();
    if (reportBindingFailure())
        return showNoCardFound();
    StackCheck::TakeOffBytes(); // from here on, the search's own calls
    Pelox_dll::ApiVersion = Pelox_dll::Pelox_GetApiVersion();
    if (reportBindingFailure())
        return showNoCardFound();
    wait(CallPauseMs);
    if (Pelox_dll::ApiVersion < MinApiVersion) {
        view.showMessage("Sie verwenden eine alte Pelox.dll Datei. Version = "
                         + std::to_string(Pelox_dll::ApiVersion));
    }

    const int32_t devices = Pelox_dll::Pelox_GetPhysicalDevices();
    if (reportBindingFailure())
        return showNoCardFound();
    wait(CallPauseMs);
    // A negative count is the library's error: no card. More than ten are cut to ten.
    Global::CardCount = static_cast<uint8_t>(std::clamp<int32_t>(devices, 0, Global::MaxCards));

    for (int i = 1; i <= Global::CardCount && !closeRequested; ++i) {
        openCard(i);
        if (reportBindingFailure())
            return showNoCardFound();
        if (refuseWrongConvention(i))
            return showNoCardFound();
        wait(CallPauseMs);
    }

    if (Global::CardCount == 0) {
        view.setStatusText("Keine Karte gefunden");
        return showNoCardFound();
    }
    showCardsFound();
}

// A library built cdecl where the contract says __stdcall leaves the stack pointer off after
// each call with arguments (measured on 32-bit Windows only): the first such call is the first
// open. That card is stopped and closed again at once (the binding puts the stack pointer back),
// before any frame is sent, and the search opens no more.
bool CardCommands::refuseWrongConvention(int n)
{
    const int32_t off = StackCheck::TakeOffBytes();
    if (off == 0)
        return false;
    if (Global::CardOpen[n]) {
        Pelox_dll::Pelox_StopFrame(Global::CardHandles[n]);
        Pelox_dll::Pelox_CloseDevice(Global::CardHandles[n]);
        Global::CardOpen[n] = false;
        StackCheck::TakeOffBytes();
    }
    view.setStatusText("Pelox-Bibliothek unbrauchbar: Pelox_OpenDevice ist mit cdecl gebaut, "
                       "verlangt ist __stdcall");
    return true;
}

// A handle of 0, or one the library already gave to another open card, is a failed open.
void CardCommands::openCard(int n)
{
    const int32_t handle = Pelox_dll::Pelox_OpenDevice(n, 0);
    Global::CardHandles[n] = handle;
    bool repeated = false;
    for (int i = 1; i <= Global::MaxCards; ++i)
        repeated = repeated || (i != n && Global::CardOpen[i] && Global::CardHandles[i] == handle);
    Global::CardOpen[n] = handle != 0 && !repeated;
    if (Global::CardOpen[n])
        CardGuard::CardOpened();
    heldBy[size_t(n)] = Global::CardOpen[n] ? 0 : Pelox_dll::CardHolder(n);
    heldByName[size_t(n)] = ProcessName::Of(heldBy[size_t(n)]);
}

// "3 Karten gefunden, Karte 1 belegt (pelox-pruefen, Prozess 268), nicht geöffnet: Karte 3": the
// cards another program holds by that program, in the order of their first card, then those that
// failed else.
void CardCommands::showCardsFound()
{
    std::string status = std::to_string(Global::CardCount) + " Karten gefunden";
    std::string unopened;
    struct Held
    {
        int32_t pid;
        std::string name;
        std::string cards;
    };
    std::vector<Held> held; // a process and its cards
    for (int i = 1; i <= Global::CardCount; ++i) {
        if (Global::CardOpen[i])
            continue;
        const int32_t holder = heldBy[size_t(i)];
        if (holder == 0) {
            unopened += (unopened.empty() ? "" : ", ") + std::to_string(i);
            continue;
        }
        auto it = std::find_if(held.begin(), held.end(),
                               [holder](const Held &h) { return h.pid == holder; });
        if (it == held.end())
            held.push_back({holder, heldByName[size_t(i)], std::to_string(i)});
        else
            it->cards += ", " + std::to_string(i);
    }
    for (const Held &h : held)
        status += ", Karte " + h.cards + " belegt (" + ProcessName::Holder(h.pid, h.name) + ")";
    if (!unopened.empty())
        status += ", nicht geöffnet: Karte " + unopened;
    view.setStatusText(status);
    view.setFirstOptionEnabled(true);
    setWanted(Command1, false);
    setWanted(Command2, true);
    setWanted(Command3, true);
    setWanted(Command4, true);
    for (int i = 1; i < Global::CardCount; ++i)
        view.addCardOption("Karte " + std::to_string(i + 1));
    view.selectFirstOption();
    Global::SelectedCard = 1;
}

// The state after a search without a usable card; the status line already says why.
void CardCommands::showNoCardFound()
{
    Global::CardCount = 0;
    view.setFirstOptionEnabled(false);
    setWanted(Command1, true);
    setWanted(Command2, false);
    setWanted(Command3, false);
    setWanted(Command4, false);
    Global::SelectedCard = 0;
}

void CardCommands::closeCards()
{
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (!Global::CardOpen[i])
            continue;
        Pelox_dll::Pelox_StopFrame(Global::CardHandles[i]);
        wait(CallPauseMs);
        if (!Global::CardOpen[i])
            continue; // closed in the pause, at the session's end
        Pelox_dll::Pelox_CloseDevice(Global::CardHandles[i]);
        Global::CardOpen[i] = false;
        forecast.forget(i);
        wait(CallPauseMs);
    }
    reportBindingFailure();
    promptWake.release(); // no card left to feed
    cardsFed = 0;
    view.removeCardOptions();
    setWanted(Command4, false);
    setWanted(Command3, false);
    setWanted(Command1, true);
    setWanted(Command2, false);
}

void CardCommands::stopCard(int n)
{
    if (!Global::IsCardOpen(n))
        return;
    Pelox_dll::Pelox_StopFrame(Global::CardHandles[n]);
    forecast.forget(n);
    wait(CallPauseMs);
}

// Stops the selected card and every other card that was fed since the last stop, so that no
// card goes on drawing after output was stopped.
void CardCommands::stopOutput()
{
    view.stopTimer();
    promptWake.release();
    wait(StopPauseMs);
    const uint32_t toStop = cardsFed | cardBit(Global::SelectedCard);
    cardsFed = 0;
    const int selected = Global::SelectedCard;
    stopCard(selected);
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (i != selected && (toStop & cardBit(i)))
            stopCard(i);
    }
    reportBindingFailure();
    setWanted(Command2, true);
    setWanted(Command3, true);
}

// A card that has no room for long is said in the status line until the tick ends; the text
// that stood there before comes back then, unless something else has replaced the notice.
void CardCommands::Tick(const TickSettings &settings, TickVariables vars)
{
    if (tickRunning || running || shuttingDown || Pelox_dll::CallUnderWay())
        return;
    tickRunning = true;
    if (platform.waitForEvents && Global::IsCardOpen(Global::SelectedCard))
        promptWake.hold();
    xTimer waited(platform.counter);
    waited.Start();
    StatusNotice noRoom;
    std::string noRoomShown;
    int32_t pollResult = 0;
    // Asked before every poll and before the send. The notice follows the last poll's result: a
    // card that fails its polls may come back.
    const auto outputWanted = [&] {
        inputs.RunWaiting(); // a stop clicked during the poll comes before the send
        waited.Halt();
        if (waited.RunTime() >= NoRoomWarningMs) {
            const std::string text = noRoomText(Global::SelectedCard, pollResult);
            if (text != noRoomShown)
                noRoom.show(view, text);
            noRoomShown = text;
        }
        return view.timerActive() && !shuttingDown;
    };
    RoomWait wait = roomWait(waited, noRoom);
    wait.pollResult = &pollResult;
    const TickOutcome outcome
        = RunOutputTick(settings, vars, file ? &*file : nullptr, outputWanted, wait);
    if (outcome.card != 0)
        cardsFed |= cardBit(outcome.card);
    noRoom.withdraw(view);
    showRefusal(outcome);
    reportBindingFailure();
    showRecordingEnd();
    tickRunning = false;
    inputs.RunWaiting(); // what came during the send
}

void CardCommands::UseFigure(IldaFigure figure)
{
    file = std::move(figure);
}

// A sleeping wait wakes in time for the notice of a card without room, however late room is due.
RoomWait CardCommands::roomWait(xTimer &waited, const StatusNotice &noRoom)
{
    RoomWait roomWait;
    roomWait.processEvents = platform.processEvents;
    if (!platform.waitForEvents)
        return roomWait;
    // Either sleep ends in time for the notice that the card has had no room for so long.
    const auto untilNotice = [&waited, &noRoom](const Global::EventWait *sleep) {
        return [&waited, &noRoom, sleep](double ms) {
            waited.Halt();
            if (!noRoom.shown())
                ms = std::min(ms, NoRoomWarningMs - waited.RunTime());
            (*sleep)(ms);
        };
    };
    roomWait.waitForEvents = untilNotice(&platform.waitForEvents);
    if (platform.doze)
        roomWait.doze = untilNotice(&platform.doze);
    roomWait.forecast = &forecast;
    roomWait.margin = &wakeMargin;
    roomWait.nap = platform.nap;
    roomWait.nowMs = [this] {
        roomClock.Halt();
        return roomClock.RunTime();
    };
    return roomWait;
}

// A frame the card refused is said while the card refuses them, with the library's result and
// its meaning; the text that stood before comes back with the first frame the card takes again.
void CardCommands::showRefusal(const TickOutcome &outcome)
{
    if (outcome.card == 0)
        return;
    if (outcome.sendResult < 0)
        refusal.show(view,
                     "Karte " + std::to_string(outcome.card) + " nimmt kein Bild an ("
                         + ErrorText(outcome.sendResult) + ")");
    else
        refusal.withdraw(view);
}

void CardCommands::setRecorder(const CallRecorder *recorder)
{
    this->recorder = recorder;
    recordingEnd = StatusNotice();
}

// Said once, as a notice over what stood there; a later refusal that is withdrawn brings it back.
void CardCommands::showRecordingEnd()
{
    if (recorder && recorder->hasFailed() && !recordingEnd.shown())
        recordingEnd.show(view, recorder->failure());
}

// Every card fed since the last stop goes dark first, with no pause between, so that no beam
// stays on while the other cards are stopped and closed one by one.
void CardCommands::stopFedCardsAtOnce()
{
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if ((cardsFed & cardBit(i)) && Global::IsCardOpen(i)) {
            Pelox_dll::Pelox_StopFrame(Global::CardHandles[i]);
            forecast.forget(i);
        }
    }
}

// Cards must not go on drawing after the program has gone: every open card is stopped and closed
// first. A command still running finishes (a search stops opening cards) and closes the window.
bool CardCommands::WindowClosing()
{
    if (Pelox_dll::CallUnderWay()) {
        inputs.Run([this] { view.closeLater(); }); // asked again once the call has returned
        return false;
    }
    if (running || shuttingDown) {
        closeRequested = true;
        return false;
    }
    view.stopTimer();
    promptWake.release();
    shuttingDown = true;
    updateButtons();
    stopFedCardsAtOnce();
    closeCards();
    shuttingDown = false;
    return true;
}

// A command under way may be in one of its pauses: it carries on once this returns, and any card
// it would call again is closed by then. The window closes after it, as it would have.
void CardCommands::SessionEnding()
{
    if (Pelox_dll::CallUnderWay())
        return stopOpenCardsInsideCall();
    closeRequested = closeRequested || running;
    view.stopTimer();
    promptWake.release();
    const bool wasShuttingDown = shuttingDown;
    shuttingDown = true;
    updateButtons();
    stopFedCardsAtOnce();
    closeCards();
    shuttingDown = wasShuttingDown;
    updateButtons();
}

// The session's end inside a library call: the process may be ended as soon as this returns, and
// the call below cannot be waited for on its own thread. A card left drawing is worse than a stop
// the library does not expect: every open card is stopped now, from inside the call, with no
// output after it; once the call has returned, if the process still lives, the ordinary ending
// stops them again and closes them.
void CardCommands::stopOpenCardsInsideCall()
{
    view.stopTimer();
    promptWake.release();
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (Global::IsCardOpen(i))
            Pelox_dll::Pelox_StopFrame(Global::CardHandles[i]);
    }
    inputs.Run([this] { SessionEnding(); });
}
