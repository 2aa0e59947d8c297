// Records the error boxes the code under test asks for instead of showing them, for as long
// as it lives: the exact titles and texts, how many, and whether each reached JUCE's message
// thread. Thread-safe.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ErrorBox.h"

namespace testing_support {

class ErrorBoxRecorder {
public:
    struct Box {
        std::string title;
        std::string text;
        bool onMessageThread;
    };

    ErrorBoxRecorder()
    {
        HALCYR::SetErrorBoxHandler([this](const std::string& title, const std::string& text) {
            auto* manager = juce::MessageManager::getInstanceWithoutCreating();
            const bool onMessageThread = manager != nullptr && manager->isThisTheMessageThread();
            std::lock_guard<std::mutex> hold(lock);
            boxes.push_back({title, text, onMessageThread});
            changed.notify_all();
        });
    }
    ~ErrorBoxRecorder() { HALCYR::SetErrorBoxHandler(nullptr); }
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    std::vector<Box> Boxes() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return boxes;
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        for (const Box& b : boxes)
            out.push_back(b.text);
        return out;
    }

    // Waits until at least `count` boxes arrived; false on timeout.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, timeout, [&] { return boxes.size() >= count; });
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Box> boxes;
};

}  // namespace testing_support
