// A call that must return: run on a thread of its own and waited for, generously for a loaded
// machine under ThreadSanitizer. A call that hangs fails the test and ends the process, since
// its thread can be neither joined nor left behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

template <typename Call>
void ReturnsWithin(const std::string& what, Call&& call, std::chrono::seconds bound = std::chrono::seconds(20))
{
    auto done = std::async(std::launch::async, std::forward<Call>(call));
    if (done.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within " << bound.count() << " s";
        std::fflush(nullptr);
        std::abort();
    }
    done.get();
}

// Polls `condition` until it holds; false after `bound`.
template <typename Condition>
bool BecomesTrue(Condition&& condition, std::chrono::seconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
