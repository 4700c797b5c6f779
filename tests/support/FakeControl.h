#pragma once

// The tests' handle on the scriptable card library: its settings and its record of calls.

#include "FakePelox.h"
#include "LibraryControl.h"

#include <QList>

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
        callCount = lib.function<int32_t (*)()>("Fake_CallCount");
        getCall = lib.function<int32_t (*)(int32_t, FakeCall *)>("Fake_GetCall");
        lastFrame = lib.function<int32_t (*)(FramePoint *, int32_t)>("Fake_LastFrame");
    }

    QList<FakeCall> calls() const
    {
        QList<FakeCall> result;
        const int32_t n = callCount();
        for (int32_t i = 0; i < n; ++i) {
            FakeCall call {};
            getCall(i, &call);
            result.append(call);
        }
        return result;
    }

    QList<FakeCall> callsOf(FakeEntry entry) const
    {
        QList<FakeCall> result;
        for (const FakeCall &call : calls()) {
            if (call.entry == entry)
                result.append(call);
        }
        return result;
    }

    // Calls that named a handle which was not open at the time.
    int callsWithClosedHandles() const
    {
        int n = 0;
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
    int32_t (*callCount)();
    int32_t (*getCall)(int32_t, FakeCall *);
    int32_t (*lastFrame)(FramePoint *, int32_t);

private:
    LibraryControl lib;
};
