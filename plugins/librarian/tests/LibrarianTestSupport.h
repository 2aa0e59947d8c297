// What the librarian's class-level tests share: a plug-in that records (or fails) what it
// sends, a fake editor on JUCE's message thread, and ways to wait for or hold that thread.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuiRuntime.h"
#include "LibrarianChunks.h"
#include "RtMidi.h"
#include "StdoutCapture.h"
#include "TorvoVirus.h"

namespace librarian_test {

// Every message the link hands the plug-in's Send, in order, whether or not it would pass.
// With `forward` the message then goes on to the real Send (the ports), else nowhere.
class RecordingVirus : public TorvoVirus {
public:
    explicit RecordingVirus(bool forward = false) : forward(forward) {}

    void Send(const uint8_t* data, int length) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            sent.emplace_back(data, data + length);
            if (log)
                log("send " + std::to_string(length));
        }
        if (forward)
            TorvoVirus::Send(data, length);
    }

    std::vector<Bytes> Sent()
    {
        std::lock_guard<std::mutex> hold(lock);
        return sent;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> hold(lock);
        sent.clear();
    }
    // Also tells `log` of each message (used to put sends and boxes in one order).
    void SetLog(std::function<void(const std::string&)> newLog)
    {
        std::lock_guard<std::mutex> hold(lock);
        log = std::move(newLog);
    }

private:
    const bool forward;
    std::mutex lock;
    std::vector<Bytes> sent;
    std::function<void(const std::string&)> log;
};

// A device whose every write fails, as RtMidi reports it; counts the attempts.
class FailingVirus : public TorvoVirus {
public:
    static constexpr const char* kWhat = "MIDI device went away";

    void Send(const uint8_t*, int) override
    {
        ++attempts;
        throw RtMidiError(kWhat, RtMidiError::DRIVER_ERROR);
    }

    std::atomic<int> attempts{0};
};

// The text a box shows for one failure.
inline std::string FailureText(const std::string& text, const std::string& what)
{
    return text + "\nError: " + what + "\n";
}

// An editor as the registry sees it, made, used and deleted on JUCE's message thread.
class FakeEditor : public juce::Component, public ILibrarianEditor {
public:
    void Refresh() override
    {
        ++refreshes;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
        if (order != nullptr)
            order->push_back(this);
    }

    std::atomic<int> refreshes{0};
    std::atomic<int> offMessageThread{0};
    std::vector<FakeEditor*>* order = nullptr;  // message thread only
};

inline std::unique_ptr<FakeEditor> MakeEditorOnMessageThread()
{
    std::unique_ptr<FakeEditor> editor;
    HALCYR::RunOnMessageThread([&] { editor = std::make_unique<FakeEditor>(); });
    return editor;
}

inline void DeleteOnMessageThread(std::unique_ptr<FakeEditor>& editor)
{
    HALCYR::RunOnMessageThread([&] { editor.reset(); });
}

// Returns once everything posted to the message thread before the call has run.
inline void DrainMessageThread()
{
    HALCYR::RunOnMessageThread([] {});
}

// Holds JUCE's message thread inside a posted message until Release (or destruction).
class MessageThreadHold {
public:
    MessageThreadHold() : state(std::make_shared<State>())
    {
        juce::MessageManager::callAsync([state = state] {
            std::unique_lock<std::mutex> hold(state->lock);
            state->entered = true;
            state->changed.notify_all();
            state->changed.wait(hold, [&] { return state->released; });
        });
        std::unique_lock<std::mutex> hold(state->lock);
        state->changed.wait(hold, [&] { return state->entered; });
    }
    ~MessageThreadHold() { Release(); }
    MessageThreadHold(const MessageThreadHold&) = delete;
    MessageThreadHold& operator=(const MessageThreadHold&) = delete;

    void Release()
    {
        std::lock_guard<std::mutex> hold(state->lock);
        state->released = true;
        state->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    std::shared_ptr<State> state;
};

}  // namespace librarian_test
