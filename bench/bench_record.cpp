// What recording adds to one tick: the fold of a poll and the send of a 402-point frame, that is
// the frame's conversion into ILDA records (one copy), its one write, and two log rows.

#include "CallRecorder.h"
#include "FrameBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

void BM_RecordFrame402(benchmark::State &state)
{
    const std::string path = "/tmp/pelox-bench-record.ild";
    CallRecorder recorder;
    std::string error;
    if (!recorder.open(path, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double winkel = 0;
    int32_t last = -1;
    FrameBuilder::BuildFrame(10000, 100, {255, 0, 0}, winkel, Pelox_dll::Points, last);
    Pelox_dll::CallRecord open {Pelox_dll::CallRecord::OpenDevice};
    open.handle = 7;
    open.cardNumber = 1;
    recorder.onCall(open);
    Pelox_dll::CallRecord poll {Pelox_dll::CallRecord::WaitForBuffer};
    poll.handle = 7;
    poll.buffer = 1;
    Pelox_dll::CallRecord send {Pelox_dll::CallRecord::SendFrame};
    send.handle = 7;
    send.points = Pelox_dll::Points;
    send.count = last + 1;
    send.scanRate = 30000;
    int frames = 0;
    for (auto _ : state) {
        recorder.onCall(poll);
        recorder.onCall(send);
        // A new file every 60000 frames keeps the header patching at the end small.
        if (++frames == 60000) {
            state.PauseTiming();
            recorder.finish();
            recorder.open(path, &error);
            recorder.onCall(open);
            frames = 0;
            state.ResumeTiming();
        }
    }
    recorder.finish();
    std::remove(path.c_str());
    std::remove(CallRecorder::CsvPathOf(path).c_str());
}
BENCHMARK(BM_RecordFrame402);

} // namespace

BENCHMARK_MAIN();
