// A second program on the simulated cards, for the tests of the shared block (PELOX_SIM_SHM):
//   sim_writer hold N          opens cards 1..N, prints "ready" and waits to be killed
//   sim_writer write CARD MS   opens the card, prints "ready", then for MS milliseconds sends
//                              frames whose every point carries the frame's tag, each one drawn
//                              at once (a stop before it), and closes the card
// It prints the handles it got; a card another process holds gives 0.

#include "TaggedFrame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    if (std::strcmp(argv[1], "hold") == 0) {
        for (int n = 1; n <= std::atoi(argv[2]); ++n)
            std::printf("card %d handle %d\n", n, Pelox_OpenDevice(n, 0));
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (std::strcmp(argv[1], "write") == 0 && argc == 4) {
        const int card = std::atoi(argv[2]);
        const int32_t handle = Pelox_OpenDevice(card, 0);
        std::printf("card %d handle %d\nready\n", card, handle);
        std::fflush(stdout);
        const auto end
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        for (uint16_t tag = 1; std::chrono::steady_clock::now() < end;
             tag = uint16_t(tag % 60000 + 1)) {
            const auto frame = TaggedFrame(tag);
            Pelox_StopFrame(handle);
            Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 100000, 0, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(100)); // 10000 frames/s at most
        }
        Pelox_CloseDevice(handle);
        return 0;
    }
    return 2;
}
