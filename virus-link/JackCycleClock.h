// The link's view of one JACK server: its process cycles, to tell when a connection just made
// carries messages and when what was handed to RtMidi has left, and its going away. One
// client serves the whole library: a JACK client without ports, never activated, opened when
// the first port on JACK needs it and closed with the last holder.
//
// A server that goes away (killed, crashed) takes every client of ours with it for good, and
// libjack 1.9.21 then behaves in two ways the link must respect:
//  - once any client of the process has lost its server, every request of every client fails
//    at once ("Server is not running"), so nothing of ours waits for a dead server's answer;
//  - the next jack_client_open anywhere in the process closes and frees every client still
//    open. A client of a dead server is therefore never touched again: no RtMidi call on it and
//    no jack_client_close (the RtMidi objects are buried, MidiApi.h), and every call on a client
//    of ours, RtMidi's own included, runs inside Use, so that the clean-up (done at once, on a
//    thread of the link's own) waits until none runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "CallbackGate.h"

class JackCycleClock : public std::enable_shared_from_this<JackCycleClock> {
public:
    // The clock of the running server, or null: no JACK server answers (asked again at most
    // every 100 ms, so a port list or a reopening does not pay for a failed attempt twice), or
    // a server went away less than half a second ago (the clients it left are being cleared
    // up, JackCycleClock.cpp).
    static std::shared_ptr<JackCycleClock> Acquire();

    // How many servers this library saw go away. A port whose clock was acquired at count n
    // is alive while the count is still n: IsPortOpen reads it without a lock.
    static unsigned Deaths();

    ~JackCycleClock();
    JackCycleClock(const JackCycleClock&) = delete;
    JackCycleClock& operator=(const JackCycleClock&) = delete;

    // Deaths() when this clock was opened.
    unsigned Generation() const { return generation; }
    // Any thread: the server went away.
    bool Gone() const { return gone.load(); }

    // Runs `call()`, which may use this clock and the RtMidi objects made under it, and
    // answers true; answers false without running it once the server went away.
    template <typename Call>
    bool Use(Call&& call)
    {
        if (gone.load())
            return false;
        return uses.Pass(std::forward<Call>(call));
    }

    // Inside Use only. The frame time of the current cycle's start, the period in frames.
    uint32_t FrameTime();
    uint32_t Period();
    // Connects or disconnects two ports by their full names: 0, or libjack's error (EEXIST:
    // already connected).
    int Connect(const std::string& source, const std::string& destination);
    int Disconnect(const std::string& source, const std::string& destination);

    // Waits until the server has started `count` more cycles: what a process callback did in
    // the current one has ended, and a graph changed before the call is in use. Not bounded by
    // a time alone: it ends early, false, when the server went away or ran no cycle for
    // kStallTime (a server that stopped).
    bool WaitForCycles(unsigned count = 2);

    // A server that went away is told by libjack within milliseconds; this bound is for one
    // that runs but starts no cycle. In synchronous mode a cycle waits for its slowest client
    // up to the server's client timeout (-t), and on a loaded machine cycles 1.7 s apart were
    // seen with clients slowed by ThreadSanitizer: a shorter bound took such a server for a
    // stopped one, dropped what waited to go out and called a refused connection the server's
    // going away.
    static constexpr std::chrono::milliseconds kStallTime{10000};

    // Waits for the clear-up after a server that went away, if one runs (tens of milliseconds
    // at most, once). Every port's destructor calls it, so that no thread of ours runs once the
    // ports have gone and the library may be unloaded. Not from libjack's threads.
    static void FinishClearUp();

private:
    JackCycleClock(void* client, unsigned generation);
    // libjack's notification thread.
    static void OnShutdown(int code, const char* reason, void* self);
    // The clock's own thread, once the server went away: the first client opened since frees
    // the dead ones.
    static void ClearUp();

    void* client;
    const unsigned generation;
    std::atomic<bool> gone{false};
    CallbackGate uses;
};
