#include "MidiOutputPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "DebugPrintf.h"
#include "JackConnection.h"
#include "JackCycleClock.h"

namespace {

// RtMidi 5's JACK output keeps what it was handed in a ring buffer of 16384 bytes, one of them
// never used, each message behind a 4-byte length; given a message with no room left it spins
// until its process callback has made room, for ever once the server is gone.
constexpr size_t kRingBytes = 16383;
constexpr size_t kLengthBytes = 4;
// How often the port's own thread looks at the server while messages wait.
constexpr std::chrono::microseconds kPoll{500};

}  // namespace

// --- RingBudget: bytes handed over in the cycle that started at frames[i]; a process callback
// has taken them all once the server started two more cycles (it empties the ring each time).

void MidiOutputPort::RingBudget::Forget(uint32_t frame, uint32_t period)
{
    for (int i = 0; i < 2; ++i)
        if (bytes[i] != 0 && static_cast<uint32_t>(frame - frames[i]) >= 2 * period)
            bytes[i] = 0;
}

bool MidiOutputPort::RingBudget::Fits(uint32_t frame, uint32_t period, size_t length)
{
    Forget(frame, period);
    return bytes[0] + bytes[1] + kLengthBytes + length <= kRingBytes;
}

void MidiOutputPort::RingBudget::Add(uint32_t frame, size_t length)
{
    const size_t cost = kLengthBytes + length;
    for (int i = 0; i < 2; ++i)
        if (bytes[i] != 0 && frames[i] == frame) {
            bytes[i] += cost;
            return;
        }
    for (int i = 0; i < 2; ++i)
        if (bytes[i] == 0) {
            frames[i] = frame;
            bytes[i] = cost;
            return;
        }
    // Both in use by earlier cycles (the server skipped frames): the older one's bytes are
    // counted with the newer's, which keeps them counted longer, never shorter.
    const int older = static_cast<uint32_t>(frame - frames[0]) > static_cast<uint32_t>(frame - frames[1]) ? 0 : 1;
    bytes[1 - older] += bytes[older];
    frames[older] = frame;
    bytes[older] = cost;
}

bool MidiOutputPort::RingBudget::Drained(uint32_t frame, uint32_t period)
{
    Forget(frame, period);
    return bytes[0] == 0 && bytes[1] == 0;
}

void MidiOutputPort::RingBudget::Clear()
{
    bytes[0] = bytes[1] = 0;
}

// --- Waiting

bool MidiOutputPort::Waiting::Push(const uint8_t* data, size_t length)
{
    const size_t need = kLengthBytes + length;
    if (need > storage.size() - used)
        return false;
    const size_t size = storage.size();
    size_t at = (head + used) % size;
    const uint32_t n = static_cast<uint32_t>(length);
    for (size_t i = 0; i < kLengthBytes; ++i) {
        storage[at] = static_cast<uint8_t>(n >> (8 * i));
        at = (at + 1) % size;
    }
    const size_t first = std::min(length, size - at);
    std::memcpy(storage.data() + at, data, first);
    std::memcpy(storage.data(), data + first, length - first);
    used += need;
    ++count;
    return true;
}

void MidiOutputPort::Waiting::Copy(size_t at, uint8_t* to, size_t length) const
{
    const size_t size = storage.size();
    at %= size;
    const size_t first = std::min(length, size - at);
    std::memcpy(to, storage.data() + at, first);
    std::memcpy(to + first, storage.data(), length - first);
}

size_t MidiOutputPort::Waiting::FrontLength() const
{
    uint8_t n[kLengthBytes];
    Copy(head, n, kLengthBytes);
    return size_t(n[0]) | size_t(n[1]) << 8 | size_t(n[2]) << 16 | size_t(n[3]) << 24;
}

void MidiOutputPort::Waiting::PopFront(std::vector<uint8_t>& message)
{
    const size_t length = FrontLength();
    message.resize(length);
    Copy(head + kLengthBytes, message.data(), length);
    head = (head + kLengthBytes + length) % storage.size();
    used -= kLengthBytes + length;
    --count;
}

size_t MidiOutputPort::Waiting::Clear()
{
    const size_t dropped = count;
    head = used = count = 0;
    return dropped;
}

// --- MidiOutputPort

MidiOutputPort::MidiOutputPort(const std::string& clientName, RtMidi::Api api) : api(api), clientName(clientName)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        try {
            midi = CreateMidiOut(clientName, api);
        } catch (const RtMidiError& error) {
            midi.reset();
            initError = error;
            return;
        }
        // RtMidi's default API takes JACK where the ALSA sequencer lists no port.
        if (midi->getCurrentApi() != RtMidi::UNIX_JACK)
            return;
        midi.reset();
        this->api = RtMidi::UNIX_JACK;
    }
    waiting.Reserve();
    HaveMidi();
}

MidiOutputPort::~MidiOutputPort()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        open.store(false);
        if (Jack() && midi && !SessionGone()) {
            if (link == Link::waiting || link == Link::live)
                link = Link::closing;
            wake.notify_one();
            settled.wait(lock, [&] { return link == Link::closed || SessionGone(); });
        }
        stopping = true;
    }
    wake.notify_one();
    if (delivery.joinable())
        delivery.join();

    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        if (midi)
            midi->closePort();
        midi.reset();
        return;
    }
    JackCycleClock::FinishClearUp();
    if (!midi)
        return;
    // RtMidi's closePort waits up to a second for a process cycle: only once cycles were seen
    // to run, so a server that just went away is noticed first; they also give libjack's walk
    // of the client's ports after the last disconnection time to end (MidiInputPort.cpp).
    // RtMidi's JACK output frees its queue before it closes its client, while a process
    // callback that found the port still open may be reading the queue. Once the server has
    // started two more cycles that callback has ended, and later ones see the port closed.
    if (SessionGone() || !clock->WaitForCycles() || !clock->Use([&] { midi->closePort(); }) ||
        !clock->WaitForCycles() || !clock->Use([&] { midi.reset(); }))
        BuryDead();
}

bool MidiOutputPort::SessionGone() const
{
    return clock && clock->Gone();
}

void MidiOutputPort::DropWaiting(const char* why)
{
    const size_t dropped = waiting.Clear();
    if (dropped != 0)
        DebugPrintf("MIDI output: %zu waiting messages dropped: %s\n", dropped, why);
}

void MidiOutputPort::BuryDead()
{
    DropWaiting("the JACK server went away");
    Bury(std::move(midi));
    clock.reset();
    ownPort.clear();
    target.clear();
    link = Link::closed;
    inEffect = false;
    budget.Clear();
    open.store(false);
    settled.notify_all();
}

bool MidiOutputPort::HaveMidi()
{
    if (midi && SessionGone())
        BuryDead();
    if (midi)
        return true;
    if (!MakeOnServer(clock, initError, [&] { midi = CreateMidiOut(clientName, api, &jackClientName); })) {
        midi.reset();
        clock.reset();
        return false;
    }
    generation.store(clock->Generation());
    return true;
}

unsigned MidiOutputPort::GetPortCount()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack())
        return midi ? midi->getPortCount() : 0;
    unsigned count = 0;
    if (HaveMidi())
        clock->Use([&] { count = midi->getPortCount(); });
    return count;
}

std::string MidiOutputPort::GetPortName(unsigned index)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack())
        return midi ? midi->getPortName(index) : std::string();
    std::string name;
    if (HaveMidi())
        clock->Use([&] { name = midi->getPortName(index); });
    return name;
}

void MidiOutputPort::StartDelivery()
{
    if (!delivery.joinable())
        delivery = std::thread(&MidiOutputPort::Deliver, this);
}

void MidiOutputPort::OpenPort(unsigned index, const std::string& portName)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (!Jack()) {
        if (!midi)
            throw initError;
        midi->openPort(index, portName);
        open.store(midi->isPortOpen());
        return;
    }
    if (!HaveMidi())
        throw initError;
    std::string name;
    clock->Use([&] { name = midi->getPortName(index); });
    if (name.empty())
        throw RtMidiError("no MIDI port at index " + std::to_string(index), RtMidiError::INVALID_PARAMETER);
    // One port of ours for the object's life; openings change only its connection.
    if (ownPort.empty()) {
        if (!clock->Use([&] { midi->openVirtualPort(portName); }))
            throw JackServerWentAway();
        ownPort = jackClientName + ":" + portName;
    }
    StartDelivery();
    if (link != Link::closed && target == name) {
        // Reopened on the port it was connected to: the connection stays, and what waits
        // goes out on it as before.
        link = inEffect ? Link::live : Link::waiting;
        open.store(true);
        wake.notify_one();
        return;
    }
    if (link != Link::closed) {
        // Another port: what was sent on the old connection goes out on it first.
        link = Link::closing;
        wake.notify_one();
        settled.wait(lock, [&] { return link == Link::closed || SessionGone(); });
    }
    int result = -1;
    uint32_t frame = 0;
    if (SessionGone() || !clock->Use([&] {
            result = clock->Connect(ownPort, name);
            frame = clock->FrameTime();
        })) {
        BuryDead();
        throw JackServerWentAway();
    }
    if (result != 0 && result != EEXIST)
        ThrowRefusedConnection(clock, name, [&] { BuryDead(); });
    target = name;
    connectedAt = frame;
    inEffect = false;
    link = Link::waiting;
    open.store(true);
    wake.notify_one();
    // The caller (the plug-ins' reopening) is told the port is open once the connection
    // carries messages, however long that takes on a slow machine, and sooner only when the
    // server went away or stopped; what is sent meanwhile, from any thread, waits in the port.
    const std::shared_ptr<JackCycleClock> session = clock;
    lock.unlock();
    session->WaitForCycles();
}

void MidiOutputPort::OpenVirtualPort(const std::string& portName)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        if (!midi)
            throw initError;
        midi->openVirtualPort(portName);
        open.store(true);
        return;
    }
    if (!HaveMidi())
        throw initError;
    if (!clock->Use([&] { midi->openVirtualPort(portName); }))
        throw JackServerWentAway();
    ownPort = jackClientName + ":" + portName;
    target.clear();
    inEffect = true;
    link = Link::live;
    open.store(true);
    StartDelivery();
}

void MidiOutputPort::ClosePort()
{
    std::lock_guard<std::mutex> guard(mutex);
    open.store(false);
    if (!Jack()) {
        if (midi)
            midi->closePort();
        return;
    }
    if (!midi)
        return;
    if (SessionGone()) {
        BuryDead();
        return;
    }
    if (link == Link::waiting || link == Link::live) {
        link = Link::closing;
        wake.notify_one();
    }
}

bool MidiOutputPort::IsPortOpen() const
{
    return open.load() && (!Jack() || generation.load() == JackCycleClock::Deaths());
}

RtMidi::Api MidiOutputPort::GetCurrentApi() const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (Jack())
        return RtMidi::UNIX_JACK;
    return midi ? midi->getCurrentApi() : RtMidi::UNSPECIFIED;
}

void MidiOutputPort::SendMessage(const std::vector<unsigned char>& message)
{
    SendMessage(message.data(), message.size());
}

void MidiOutputPort::SendMessage(const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (!Jack()) {
        if (midi)
            midi->sendMessage(data, length);
        return;
    }
    SendJack(data, length);
}

void MidiOutputPort::SendJack(const uint8_t* data, size_t length)
{
    if (!midi || SessionGone()) {
        DebugPrintf("MIDI output: no JACK server, a message of %zu bytes dropped\n", length);
        return;
    }
    if (link != Link::waiting && link != Link::live) {
        DebugPrintf("MIDI output: port closed, a message of %zu bytes dropped\n", length);
        return;
    }
    if (kLengthBytes + length > kRingBytes) {
        DebugPrintf("MIDI output: a message of %zu bytes is longer than RtMidi sends, dropped\n", length);
        return;
    }
    if (link == Link::live && waiting.Empty()) {
        bool sent = false;
        clock->Use([&] {
            const uint32_t frame = clock->FrameTime(), period = clock->Period();
            if (budget.Fits(frame, period, length)) {
                midi->sendMessage(data, length);
                budget.Add(frame, length);
                sent = true;
            }
        });
        if (sent)
            return;
        if (SessionGone()) {
            DebugPrintf("MIDI output: no JACK server, a message of %zu bytes dropped\n", length);
            return;
        }
    }
    if (!waiting.Push(data, length)) {
        DebugPrintf("MIDI output: %zu bytes wait already, a message of %zu bytes dropped\n", kMaxWaiting, length);
        return;
    }
    wake.notify_one();
}

void MidiOutputPort::Flush(uint32_t frame, uint32_t period)
{
    std::vector<uint8_t> message;
    while (!waiting.Empty() && budget.Fits(frame, period, waiting.FrontLength())) {
        waiting.PopFront(message);
        midi->sendMessage(message.data(), message.size());
        budget.Add(frame, message.size());
    }
}

// The port's own thread: watches a new connection until it carries messages, lets waiting
// messages out as RtMidi has room for them, and drops a closed connection once what was
// sent on it is out.
void MidiOutputPort::Deliver()
{
    std::unique_lock<std::mutex> lock(mutex);
    uint32_t lastFrame = 0;
    auto progressed = std::chrono::steady_clock::now();
    while (!stopping) {
        const bool work = midi && (link == Link::waiting || link == Link::closing || !waiting.Empty());
        if (!work) {
            settled.notify_all();
            wake.wait(lock);
            progressed = std::chrono::steady_clock::now();
            continue;
        }
        if (SessionGone()) {
            DropWaiting("the JACK server went away");
            link = Link::closed;
            open.store(false);
            continue;
        }
        uint32_t frame = 0;
        const bool used = clock->Use([&] {
            frame = clock->FrameTime();
            const uint32_t period = clock->Period();
            if (period == 0)
                return;
            if (!inEffect && static_cast<uint32_t>(frame - connectedAt) >= 2 * period)
                inEffect = true;
            if (!inEffect)
                return;
            if (link == Link::waiting)
                link = Link::live;
            Flush(frame, period);
            if (link == Link::closing && waiting.Empty() && budget.Drained(frame, period)) {
                if (!target.empty())
                    clock->Disconnect(ownPort, target);
                target.clear();
                inEffect = false;
                link = Link::closed;
            }
        });
        if (!used)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (frame != lastFrame) {
            lastFrame = frame;
            progressed = now;
        } else if (now - progressed >= JackCycleClock::kStallTime) {
            // A server that runs no cycles: nothing would go out, and a closing would wait.
            DropWaiting("the JACK server stopped");
            if (link == Link::closing) {
                clock->Use([&] {
                    if (!target.empty())
                        clock->Disconnect(ownPort, target);
                });
                target.clear();
                inEffect = false;
                link = Link::closed;
            }
            progressed = now;
        }
        settled.notify_all();
        wake.wait_for(lock, kPoll);
    }
}
