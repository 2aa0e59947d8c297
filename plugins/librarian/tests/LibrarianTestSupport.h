// What the librarian's tests share: dumps and chunks built by hand, a plug-in that records
// (or fails) what it sends, a fake editor on JUCE's message thread, a capture of standard
// output, and a way to hold the message thread up.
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
#include "RtMidi.h"
#include "TorvoVirus.h"

namespace librarian_test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

inline const Bytes kSequencerMode = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x73, 0x00, 0x7A, 0x01, 0xF7};

// A complete 524-byte single dump: part byte `part`, name `name` (up to ten characters, NUL
// padded), every other byte from `seed`.
inline Bytes MakeDump(int part, const std::string& name, int seed = 0)
{
    Bytes dump(524);
    const uint8_t header[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x10, 0x00};
    std::copy(std::begin(header), std::end(header), dump.begin());
    dump[8] = static_cast<uint8_t>(part);
    for (size_t i = 9; i < 523; ++i)
        dump[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13) & 0x7F);
    for (size_t i = 0; i < 10; ++i)
        dump[249 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    dump[523] = 0xF7;
    return dump;
}

inline VirusPatch PatchOf(const Bytes& dump)
{
    VirusPatch patch;
    patch.SetData(dump.data(), static_cast<unsigned>(dump.size()));
    return patch;
}

inline void AppendLength(Bytes& chunk, uint32_t n)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(n >> shift));
}

// A state chunk of the given version: the 16 dumps (missing ones empty), then for version 2
// the two names.
inline Bytes MakeChunk(const std::vector<Bytes>& dumps, const std::string& in, const std::string& out,
                       uint8_t version = 2)
{
    Bytes chunk = {0xB0, 0xD5, 0x53, 0x80, version};
    for (size_t k = 0; k < 16; ++k) {
        const Bytes empty;
        const Bytes& dump = k < dumps.size() ? dumps[k] : empty;
        AppendLength(chunk, static_cast<uint32_t>(dump.size()));
        chunk.insert(chunk.end(), dump.begin(), dump.end());
    }
    if (version == 2) {
        AppendLength(chunk, static_cast<uint32_t>(in.size()));
        chunk.insert(chunk.end(), in.begin(), in.end());
        AppendLength(chunk, static_cast<uint32_t>(out.size()));
        chunk.insert(chunk.end(), out.begin(), out.end());
    }
    return chunk;
}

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

// Standard output (file descriptor 1) goes to a file while this lives.
class StdoutCapture {
public:
    StdoutCapture()
    {
        std::cout.flush();
        std::fflush(stdout);
        file = std::tmpfile();
        saved = dup(1);
        dup2(fileno(file), 1);
    }
    ~StdoutCapture()
    {
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::fclose(file);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text()
    {
        std::cout.flush();
        std::fflush(stdout);
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fileno(file), buffer, sizeof buffer, at);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

    int Count(const std::string& line)
    {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }

    // Waits until `line` appeared at least `count` times; the count seen last.
    int WaitForCount(const std::string& line, int count, std::chrono::milliseconds timeout = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int seen = Count(line);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            seen = Count(line);
        }
        return seen;
    }

private:
    std::FILE* file;
    int saved;
};

inline const std::string kRefreshLine = "RefreshAllEditors\n";

// Polls `condition` until it holds or `timeout` passed.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace librarian_test
