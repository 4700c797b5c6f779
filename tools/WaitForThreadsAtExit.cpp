// Linked into every program of a LeakSanitizer build only.
//
// Qt ends its helper threads (the raster painter's thread pool, the test library's watchdog)
// without joining them: QThread::wait() returns before the thread has run its thread-local
// clean-up, which frees the thread's QThreadData. The leak check at exit does not look into a
// thread that is ending, so on a busy machine that data now and then read as leaked (152 bytes,
// allocated in libQt6Core). Waiting for the other threads to be gone keeps the check to real leaks.

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

namespace {

int threadsOfThisProcess()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 1;
    int n = 0;
    while (const dirent *task = readdir(tasks))
        n += task->d_name[0] != '.';
    closedir(tasks);
    return n;
}

// A thread that stays (one blocked in a hung library call on purpose) is looked into by the
// check as usual; two seconds bound the wait for it.
void waitForEndingThreads()
{
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(2);
    while (threadsOfThisProcess() > 1 && steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(1));
}

// Registered before main, so it runs after everything main and Qt left for the end of the
// program, and before the leak check, which the sanitizer registered before any of them.
const int registered = std::atexit(waitForEndingThreads);

} // namespace
