// Lets callbacks from a foreign thread through while open, and on Close waits until every
// callback that got through has returned. After Close no callback is running and none starts,
// whatever the thread that delivers them does afterwards.
//
// RtMidi's JACK input needs it: closePort returns while a callback may still run on libjack's
// process thread (and one more may start), and destroying the input cancels that thread
// mid-callback.
#pragma once

#include <atomic>
#include <thread>

class CallbackGate {
public:
    // Any thread: callbacks may pass from now on.
    void Open() { open.store(true); }

    // Any thread: no callback passes after this; returns when none is running. Called from
    // inside a callback of this gate, it does not wait for that callback itself.
    void Close();

    bool IsOpen() const { return open.load(); }

    // The delivering thread. Runs `callback()` when the gate is open and answers whether it
    // ran. Takes no lock and, once the count has dropped, touches the gate no more, so the
    // gate may be destroyed as soon as Close has returned.
    template <typename Callback>
    bool Pass(Callback&& callback)
    {
        // Counted before the check, while Close checks the count after its store: one of the
        // two sees the other (both sequentially consistent), so Close never misses a callback
        // that decided to run.
        running.fetch_add(1);
        if (!open.load()) {
            running.fetch_sub(1);
            return false;
        }
        Inside inside(this);
        callback();
        return true;
    }

private:
    // Marks the thread as inside a callback of the gate until the callback returns or throws.
    class Inside {
    public:
        explicit Inside(CallbackGate* gate);
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        CallbackGate* gate;
        const std::thread::id outer;
    };

    std::atomic<bool> open{false};
    std::atomic<int> running{0};
    // The thread running a callback of the gate, while one is. One thread delivers a port's
    // messages (libjack's process thread of the port's client, RtMidi's own on ALSA). Not a
    // thread_local of the library: LeakSanitizer's scan of a thread's dynamic TLS crashes on the
    // block of a library that was unloaded while the thread lived, which a host that unloads
    // and loads a plug-in again makes happen.
    std::atomic<std::thread::id> delivering{};
};
