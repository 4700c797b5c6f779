#pragma once

// The tests' handle on the scriptable card library: its settings and its record of calls.

#include "FakePelox.h"
#include "LibraryControl.h"

#include <vector>

class FakeControl
{
public:
    FakeControl()
    {
        reset = lib.function<void (*)()>("Fake_Reset");
        setVersion = lib.function<void (*)(int16_t)>("Fake_SetVersion");
        setDeviceCount = lib.function<void (*)(int32_t)>("Fake_SetDeviceCount");
        setReadyOnPoll = lib.function<void (*)(int32_t)>("Fake_SetReadyOnPoll");
        setCallDelayMs = lib.function<void (*)(int32_t)>("Fake_SetCallDelayMs");
        setFailEverything = lib.function<void (*)(int32_t)>("Fake_SetFailEverything");
        setOpenMode = lib.function<void (*)(int32_t)>("Fake_SetOpenMode");
        setHang = lib.function<void (*)(int32_t, int32_t, int32_t)>("Fake_SetHang");
        setResult = lib.function<void (*)(int32_t, int32_t)>("Fake_SetResult");
        useManualClock = lib.function<void (*)(int32_t)>("Fake_UseManualClock");
        advanceClock = lib.function<void (*)(int64_t)>("Fake_AdvanceClock");
        callCount = lib.function<int32_t (*)()>("Fake_CallCount");
        getCall = lib.function<int32_t (*)(int32_t, FakeCall *)>("Fake_GetCall");
        lastFrame = lib.function<int32_t (*)(FramePoint *, int32_t)>("Fake_LastFrame");
        runInsideNextCall
            = lib.function<void (*)(int32_t, void (*)(void *), void *)>("Fake_RunInsideNextCall");
        nestedCalls = lib.function<int32_t (*)()>("Fake_NestedCalls");
    }

    // The calls from the index first on.
    std::vector<FakeCall> calls(int first = 0) const
    {
        std::vector<FakeCall> result;
        // The count is read once: with 5 calls recorded, first = 3 gives calls 3 and 4, and first
        // = 5 gives an empty list.
        const int32_t n = callCount();
        for (int32_t i = first; i < n; ++i) {
            FakeCall call {};
            getCall(i, &call);
            result.push_back(call);
        }
        return result;
    }

    std::vector<FakeCall> callsOf(FakeEntry entry) const
    {
        std::vector<FakeCall> result;
        for (const FakeCall &call : calls()) {
            if (call.entry == entry)
                result.push_back(call);
        }
        return result;
    }

    int countOf(FakeEntry entry) const { return int(callsOf(entry).size()); }

    // Calls that named a handle which was not open at the time.
    int callsWithClosedHandles() const
    {
        int n = 0;
        // Relies on the order of FakeEntry: entries below FAKE_STOP_FRAME are not counted,
        // whatever their handleWasOpen says.
        for (const FakeCall &call : calls())
            n += call.entry >= FAKE_STOP_FRAME && !call.handleWasOpen;
        return n;
    }

    void (*reset)();
    void (*setVersion)(int16_t);
    void (*setDeviceCount)(int32_t);
    void (*setReadyOnPoll)(int32_t);
    void (*setCallDelayMs)(int32_t);
    void (*setFailEverything)(int32_t);
    void (*setOpenMode)(int32_t);
    void (*setHang)(int32_t, int32_t, int32_t);
    void (*setResult)(int32_t, int32_t);
    void (*useManualClock)(int32_t);
    void (*advanceClock)(int64_t);
    int32_t (*callCount)();
    int32_t (*getCall)(int32_t, FakeCall *);
    int32_t (*lastFrame)(FramePoint *, int32_t);
    void (*runInsideNextCall)(int32_t, void (*)(void *), void *);
    int32_t (*nestedCalls)();

private:
    // Holds the library open for as long as the pointers above can be called through this object.
    // It also makes the class non-copyable.
    LibraryControl lib;
};
