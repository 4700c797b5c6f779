// A thread that is still ending while the program exits, holding the only pointer to its own
// data until its last thread-local clean-up, as Qt's helper threads do. The leak check at exit
// does not look into such a thread; the program must wait for it rather than report a leak.

#include <atomic>
#include <chrono>
#include <climits>
#include <pthread.h>
#include <thread>

namespace {

pthread_key_t cleanUpKey;
thread_local void *threadData = nullptr;
std::atomic<bool> ending {false};

// Glibc runs key clean-ups in rounds; coming back for the last one puts this after the
// sanitizer has already let go of the thread.
void cleanUp(void *value)
{
    thread_local int round = 0;
    if (++round < PTHREAD_DESTRUCTOR_ITERATIONS) {
        pthread_setspecific(cleanUpKey, value);
        return;
    }
    ending = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    operator delete(threadData);
    threadData = nullptr;
}

void *run(void *)
{
    threadData = operator new(152);
    pthread_setspecific(cleanUpKey, &cleanUpKey);
    return nullptr;
}

} // namespace

int main()
{
    pthread_key_create(&cleanUpKey, cleanUp);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run, nullptr) != 0)
        return 1;
    pthread_detach(thread);
    while (!ending)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}
