#include "InputQueue.h"

#include "Pelox_dll.h"

void InputQueue::Run(std::function<void()> input)
{
    inputs.push_back(std::move(input));
    RunWaiting();
}

void InputQueue::RunWaiting()
{
    while (!inputs.empty() && !Pelox_dll::CallUnderWay()) {
        const std::function<void()> input = std::move(inputs.front());
        inputs.pop_front();
        input();
    }
}
