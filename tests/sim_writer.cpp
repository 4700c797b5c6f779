// A second program on the simulated cards, for the tests of the shared block (PELOX_SIM_SHM):
//   sim_writer hold N          opens cards 1..N, prints "ready" and waits to be killed
//   sim_writer write CARD MS   opens the card, prints "ready", then for MS milliseconds sends
//                              frames whose every point carries the frame's tag, each one drawn
//                              at once (a stop before it), and closes the card
//   sim_writer own CARD [FIRST N]
//                              opens the card, sends N such frames tagged FIRST.. (none
//                              without), prints "ready", and ends when its standard input closes
//   sim_writer tuning CARD RATE
//                              opens the card, sends the tuning figure (green and blue at 255)
//                              at RATE points per second, which the card draws until it closes,
//                              prints "ready", and ends when its standard input closes
// It prints the handles it got; a card another process holds gives 0.

#include "TaggedFrame.h"
#include "TuningFigure.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

void sendDrawnAtOnce(int32_t handle, uint16_t tag)
{
    const auto frame = TaggedFrame(tag);
    Pelox_StopFrame(handle);
    Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 100000, 0, 0);
}

int32_t openAndSay(int card)
{
    const int32_t handle = Pelox_OpenDevice(card, 0);
    std::printf("card %d handle %d\n", card, handle);
    return handle;
}

void sayReady()
{
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[1], "hold") == 0) {
        for (int n = 1; n <= std::atoi(argv[2]); ++n)
            openAndSay(n);
        sayReady();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (std::strcmp(argv[1], "write") == 0 && argc == 4) {
        const int32_t handle = openAndSay(std::atoi(argv[2]));
        sayReady();
        const auto end
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        for (uint16_t tag = 1; std::chrono::steady_clock::now() < end;
             tag = uint16_t(tag % 60000 + 1)) {
            sendDrawnAtOnce(handle, tag);
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // 10000 frames/s at most
        }
        Pelox_CloseDevice(handle);
        return 0;
    }
    if (std::strcmp(argv[1], "own") == 0 && (argc == 3 || argc == 5)) {
        const int32_t handle = openAndSay(std::atoi(argv[2]));
        const int frames = argc == 5 ? std::atoi(argv[4]) : 0;
        for (int k = 0; k < frames; ++k)
            sendDrawnAtOnce(handle, uint16_t(std::atoi(argv[3]) + k));
        sayReady();
        while (std::getchar() != EOF) { }
        Pelox_CloseDevice(handle);
        return 0;
    }
    if (std::strcmp(argv[1], "tuning") == 0 && argc == 4) {
        const int32_t handle = openAndSay(std::atoi(argv[2]));
        IldaFigure figure = TuningFigure::Build();
        std::vector<FramePoint> points(TuningFigure::Points);
        int32_t last = -1;
        figure.writeNextFrame({255, 255, 255}, points.data(), last);
        std::printf("sent %d\n",
                    Pelox_SendFrame(handle, points.data(), last + 1, std::atoi(argv[3]), 0, 0));
        sayReady();
        while (std::getchar() != EOF) { }
        Pelox_CloseDevice(handle);
        return 0;
    }
    return 2;
}
