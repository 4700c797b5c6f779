// Building one frame of the test figure into the point table.

#include "FrameBuilder.h"
#include "Pelox_dll.h"

#include <benchmark/benchmark.h>

static void BM_BuildFrame(benchmark::State &state)
{
    const auto halfLength = static_cast<int32_t>(state.range(0));
    double winkel = 0;
    int32_t pointIndex = -1;
    for (auto _ : state) {
        FrameBuilder::BuildFrame(halfLength, 100, {255, 128, 1}, winkel, Pelox_dll::Points,
                                 pointIndex);
        benchmark::DoNotOptimize(Pelox_dll::Points);
        benchmark::ClobberMemory();
    }
    state.counters["points"] = pointIndex + 1;
}
BENCHMARK(BM_BuildFrame)->Arg(10000)->Arg(150);

BENCHMARK_MAIN();
