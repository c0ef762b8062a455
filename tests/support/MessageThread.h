#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <future>
#include <thread>

namespace test
{
/** Runs `work` on the message thread and waits for its result. */
template <typename Work>
auto onMessageThread (Work&& work) -> decltype (work())
{
    using Result = decltype (work());
    std::promise<Result> promise;
    auto future = promise.get_future();

    juce::MessageManager::callAsync ([&] {
        if constexpr (std::is_void_v<Result>)
        {
            work();
            promise.set_value();
        }
        else
        {
            promise.set_value (work());
        }
    });

    return future.get();
}

/** Asks `condition` (on the message thread) every 50 ms until it holds or `timeout` passes. */
template <typename Condition>
bool eventually (Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds (20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (onMessageThread ([&] { return (bool) condition(); }))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return false;
}
} // namespace test
