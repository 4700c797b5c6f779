#pragma once

// A run of pelox-pruefen's checks against the scriptable library, on the test's thread or on a
// thread of its own beside a watchdog, with the report kept in memory.

#include "CallGate.h"
#include "CheckReport.h"
#include "FakeControl.h"
#include "LibraryCheck.h"

#include <atomic>
#include <string>
#include <vector>

struct CheckRun
{
    FakeControl fake;
    CheckReport report {nullptr};
    CallGate gate;
    std::atomic<bool> interrupted {false};
    CheckOptions options;

    CheckRun()
    {
        fake.reset();
        fake.setReadyOnPoll(0); // the measuring loops end at their room limits
        options.seconds = 0.05;
    }
    ~CheckRun() { fake.reset(); }
    int run() { return LibraryCheck(options, report, gate, interrupted).run(); }

    int count(CheckReport::Result result, int check) const
    {
        int n = 0;
        for (const auto &line : report.lines())
            n += line.check == check && line.result == result;
        return n;
    }

    // Whether a line of the report, as printed, contains the text.
    bool says(const std::string &text) const
    {
        for (const auto &line : report.lines()) {
            if (CheckReport::Format(line).find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // How often each handle that was opened got the entry point's call.
    std::vector<int> callsPerOpenedHandle(FakeEntry entry) const
    {
        std::vector<int> counts;
        for (const FakeCall &open : fake.callsOf(FAKE_OPEN_DEVICE)) {
            if (open.result == 0)
                continue;
            int n = 0;
            for (const FakeCall &call : fake.callsOf(entry))
                n += call.handle == open.result;
            counts.push_back(n);
        }
        return counts;
    }
};
