// Building one frame of the test figure into the point table, and writing one frame of an ILDA
// file there instead (--figur), its colours scaled by the sliders.

#include "FrameBuilder.h"
#include "IldaFigure.h"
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

static void BM_FileFrame(benchmark::State &state)
{
    const auto points = static_cast<int>(state.range(0));
    IldaFigure figure;
    for (int frame = 0; frame < 2; ++frame) {
        figure.addFrame();
        for (int i = 0; i < points; ++i)
            figure.addPoint({uint16_t(i), uint16_t(frame), {uint8_t(i), 200, 255}});
    }
    int32_t pointIndex = -1;
    for (auto _ : state) {
        figure.writeNextFrame({255, 128, 1}, Pelox_dll::Points, pointIndex);
        benchmark::DoNotOptimize(Pelox_dll::Points);
        benchmark::ClobberMemory();
    }
    state.counters["points"] = pointIndex + 1;
}
BENCHMARK(BM_FileFrame)->Arg(402)->Arg(20001);

BENCHMARK_MAIN();
