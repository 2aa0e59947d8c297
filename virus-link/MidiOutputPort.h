// A MIDI output port through RtMidi, on the API that MidiApi.h chooses, whose messages are
// neither lost after an opening nor waited for.
//
// On JACK a connection takes effect at a later process cycle than the one in which it was
// made, and a message sent before that is lost; the Virus plug-ins send the sequencer-mode
// message right after every opening. So OpenPort returns once the connection carries
// messages, by the server's cycles and not by a time bound, and what is sent before that (from
// other threads, or while a reopened connection still settles) waits in the port, in order,
// and goes out from a thread of the port's own once it does. However slow the machine, nothing sent after
// an opening is lost while the server runs; nothing a caller sends is waited for:
//  - a message RtMidi has no room for (its JACK output would spin until there is) also waits
//    in the port until the server's cycles have made room;
//  - beyond kMaxWaiting bytes waiting, a message is dropped and traced;
//  - once the JACK server went away, the port counts as closed and every message is dropped
//    and traced; the next opening, on a server that runs again, starts afresh.
// Closing lets what was sent before it out first (the connection is dropped once it has), and
// reopening on the same port keeps the connection.
//
// Failures arrive as RtMidiError, as with MidiInputPort; an output that RtMidi could not
// initialise (on JACK: no server answers) lists no ports and its OpenPort throws that error.
// Every operation may be called from any thread; SendMessage never waits for the server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <RtMidi.h>

#include "MidiApi.h"

class JackCycleClock;

class MidiOutputPort {
public:
    // Bytes that may wait in the port for a connection or for room in RtMidi.
    static constexpr size_t kMaxWaiting = 64 * 1024;

    explicit MidiOutputPort(const std::string& clientName, RtMidi::Api api = ChooseMidiApi());
    // Lets waiting messages out first while the server runs (they end when it goes away or
    // stops for JackCycleClock::kStallTime), then, on JACK, waits a few process periods before
    // RtMidi frees what a running process callback may still read.
    ~MidiOutputPort();
    MidiOutputPort(const MidiOutputPort&) = delete;
    MidiOutputPort& operator=(const MidiOutputPort&) = delete;

    unsigned GetPortCount();
    std::string GetPortName(unsigned index);

    // Connects to port `index` of GetPortCount's list under our port name `portName`. Throws
    // RtMidiError. On JACK the connection is made by the port's name, so it reaches the port
    // that `index` named on entry; a new connection returns once it carries messages (sooner
    // only when the server went away or stopped), whatever is sent meanwhile from other
    // threads waiting in the port. Another port than before first waits until what was sent on
    // the old connection is out.
    void OpenPort(unsigned index, const std::string& portName);
    // A port of our own that other clients connect to (the test synthesizer uses it).
    void OpenVirtualPort(const std::string& portName);
    void ClosePort();
    // Any thread, no lock.
    bool IsPortOpen() const;
    RtMidi::Api GetCurrentApi() const;

    // One complete message. Throws RtMidiError on the APIs other than JACK, as RtMidi does.
    void SendMessage(const std::vector<unsigned char>& message);
    void SendMessage(const uint8_t* data, size_t length);

private:
    // On JACK: the bytes handed to RtMidi that its process callback may not have taken yet,
    // counted by the cycle in which they were handed over.
    class RingBudget {
    public:
        bool Fits(uint32_t frame, uint32_t period, size_t bytes);
        void Add(uint32_t frame, size_t bytes);
        bool Drained(uint32_t frame, uint32_t period);
        void Clear();

    private:
        void Forget(uint32_t frame, uint32_t period);
        uint32_t frames[2] = {0, 0};
        size_t bytes[2] = {0, 0};
    };

    // Messages waiting in the port, oldest first, each as a 4-byte length and its bytes, in
    // storage made once.
    class Waiting {
    public:
        // Before the first Push, which may come from the audio thread.
        void Reserve() { storage.resize(kMaxWaiting); }
        bool Push(const uint8_t* data, size_t length);
        bool Empty() const { return count == 0; }
        size_t FrontLength() const;
        void PopFront(std::vector<uint8_t>& message);
        size_t Clear();

    private:
        void Copy(size_t at, uint8_t* to, size_t length) const;
        std::vector<uint8_t> storage;
        size_t head = 0, used = 0, count = 0;
    };

    enum class Link { closed, waiting, live, closing };

    bool Jack() const { return api == RtMidi::UNIX_JACK; }
    // Under `mutex`. The RtMidi object of a running server, made when there is none; false
    // when no server answers. A dead server's object is buried first.
    bool HaveMidi();
    void BuryDead();
    bool SessionGone() const;
    void DropWaiting(const char* why);
    void Deliver();
    // Under `mutex`: hands waiting messages to RtMidi while they fit.
    void Flush(uint32_t frame, uint32_t period);
    void StartDelivery();
    bool Settled() const;
    void SendJack(const uint8_t* data, size_t length);

    RtMidi::Api api;
    const std::string clientName;
    RtMidiError initError{"", RtMidiError::UNSPECIFIED};

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::unique_ptr<RtMidiOut> midi;
    // JACK: the server `midi` belongs to; its client's name and our port's full name once
    // registered; the port connected to (empty for a virtual port).
    std::shared_ptr<JackCycleClock> clock;
    std::string jackClientName;
    std::string ownPort;
    std::string target;
    Link link = Link::closed;
    bool inEffect = false;
    uint32_t connectedAt = 0;
    RingBudget budget;
    Waiting waiting;
    std::thread delivery;
    bool stopping = false;

    std::atomic<bool> open{false};
    std::atomic<unsigned> generation{0};
};
