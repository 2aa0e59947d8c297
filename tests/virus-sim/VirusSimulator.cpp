/*
 * Plays the synthesizer's end of a MIDI link for tests. The input port's callback records each
 * message and, for a single request, puts a dump in a queue; a sender thread takes the queue's
 * front and sends it on the output port. The Send commands use the same queue, so everything
 * leaves from one thread in the order it was queued. One mutex guards the record, the queue and
 * the flags, and one condition variable wakes both the sender and tests that wait for messages.
 * The ports must exist before the sender starts, and the sender must end before they are
 * destroyed.
 */
#include "VirusSimulator.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

#include "MidiInputPort.h"
#include "MidiOutputPort.h"

namespace virussim {

namespace {

const uint8_t kHeader[] = {0xF0, 0x00, 0x20, 0x33, 0x01, 0x10};

std::string UniqueName()
{
    // The process id separates test programs that share a server, the counter objects within one
    // process: virus-sim-4711-0, then virus-sim-4711-1.
    static std::atomic<int> counter{0};
    return "virus-sim-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool IsSingleRequest(const std::vector<unsigned char>& m)
{
    // The length is tested first, so the comparison and the fixed indexes stay inside the message,
    // and OnMessage may read the part from byte 8 of whatever passes.
    return m.size() == 10 && std::equal(std::begin(kHeader), std::end(kHeader), m.begin()) && m[6] == 0x30 &&
           m[7] == 0x00 && m[9] == 0xF7;
}

std::vector<uint8_t> Message(std::initializer_list<uint8_t> tail)
{
    // The tail has to bring its own closing F7; nothing is added after it.
    std::vector<uint8_t> m(std::begin(kHeader), std::end(kHeader));
    m.insert(m.end(), tail);
    return m;
}

// The full JACK name of one of our ports, as RtMidi lists it, or a clear failure. The link
// gives each JACK client a suffix of its own: "<client> <suffix>:<port>".
template <typename Port>
std::string FindOwnPort(Port& lister, const std::string& client, const std::string& port)
{
    const std::string prefix = client + " ", suffix = ":" + port;
    for (unsigned i = 0; i < lister.GetPortCount(); ++i) {
        const std::string name = lister.GetPortName(i);
        // The strict size test demands at least one character between prefix and suffix and keeps
        // the two from overlapping: for "a-in" and "midi-in" they take 5 and 8 characters, so a
        // name needs 14.
        if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            name.find(':') == name.size() - suffix.size())
            return name;
    }
    throw std::runtime_error("simulated Virus: port " + client + suffix + " did not appear");
}

}  // namespace

std::string VirusSimulator::PatchName(int part)
{
    char name[16];
    // The remainder keeps the name at ten characters for parts from 0 up: part 105 gives
    // "SimPart-05".
    std::snprintf(name, sizeof name, "SimPart-%02d", part % 100);
    return name;
}

uint8_t VirusSimulator::PatternByte(int part, int index)
{
    // The mask keeps the result a MIDI data byte, which cannot be mistaken for the closing F7:
    // part 2, index 125 gives 131, which becomes 3.
    return static_cast<uint8_t>((index + 3 * part) & 0x7F);
}

std::vector<uint8_t> VirusSimulator::Dump(int part)
{
    std::vector<uint8_t> dump(524);
    std::copy(std::begin(kHeader), std::end(kHeader), dump.begin());
    dump[6] = 0x10;
    dump[7] = 0x00;
    dump[8] = static_cast<uint8_t>(part);
    for (int i = 9; i < 523; ++i)
        dump[static_cast<size_t>(i)] = PatternByte(part, i);
    const std::string name = PatchName(part);
    // Copied after the pattern loop, which would otherwise overwrite the name.
    std::copy(name.begin(), name.end(), dump.begin() + 249);
    dump[523] = 0xF7;
    return dump;
}

VirusSimulator::VirusSimulator(const std::string& name)
{
    const std::string base = name.empty() ? UniqueName() : name;
    const std::string inClient = base + "-in", outClient = base + "-out";
    try {
        out = std::make_unique<MidiOutputPort>(outClient, RtMidi::UNIX_JACK);
        out->OpenVirtualPort("midi-out");
        in = std::make_unique<MidiInputPort>(inClient, 1000, RtMidi::UNIX_JACK);
        // RtMidi drops SysEx by default, and the single requests are SysEx.
        in->IgnoreTypes(false, false, false);
        in->SetCallback(&VirusSimulator::OnMessage, this);
        in->OpenVirtualPort("midi-in");
    } catch (const RtMidiError& error) {
        in.reset();
        out.reset();
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        throw std::runtime_error(std::string("simulated Virus: no JACK server to open its ports on (JACK_DEFAULT_SERVER=") +
                                 (server ? server : "unset") + "; scripts/test.sh starts one): " + error.what());
    }
    try {
        // Other clients list our input among their outputs and the other way round.
        MidiOutputPort outputs("virus-sim-lister", RtMidi::UNIX_JACK);
        MidiInputPort inputs("virus-sim-lister", 1, RtMidi::UNIX_JACK);
        inputPortName = FindOwnPort(outputs, inClient, "midi-in");
        outputPortName = FindOwnPort(inputs, outClient, "midi-out");
    } catch (...) {
        in.reset();
        out.reset();
        throw;
    }
    // Started last, so a constructor that throws leaves no thread to join. Requests that came in
    // since the input opened wait in the queue and are answered now.
    sender = std::thread(&VirusSimulator::AnswerLoop, this);
}

VirusSimulator::~VirusSimulator()
{
    in->ClosePort();  // no callback, so no answer, comes in after this
    {
        // Set under the lock, so the sender cannot test the flag, miss the notification and then
        // sleep for good.
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    // The sender uses the output port without holding the lock, so it must have ended before the
    // port goes.
    sender.join();
    in.reset();
    out.reset();
}

// JACK's process thread: records, and hands answers to the sender thread.
void VirusSimulator::OnMessage(double, std::vector<unsigned char>* message, void* self)
{
    auto* sim = static_cast<VirusSimulator*>(self);
    {
        std::lock_guard<std::mutex> guard(sim->lock);
        sim->received.push_back({sim->nextOrder++, std::vector<uint8_t>(message->begin(), message->end())});
        // Counted under the same lock as the recording, so whoever sees the request also sees the
        // count raised. The count tells of dumps queued, not yet of dumps sent.
        if (sim->answers && IsSingleRequest(*message)) {
            sim->outgoing.push_back(Dump((*message)[8]));
            ++sim->requestsAnswered;
        }
    }
    sim->changed.notify_all();
}

void VirusSimulator::AnswerLoop()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        // The condition is also notified for arriving messages, hence the test of the queue. On
        // stopping, whatever is still queued is dropped.
        changed.wait(guard, [this] { return stopping || !outgoing.empty(); });
        if (stopping)
            return;
        std::vector<uint8_t> bytes = std::move(outgoing.front());
        outgoing.pop_front();
        // Sending without the lock lets JACK's process thread go on recording meanwhile; the bytes
        // were already moved out of the queue.
        guard.unlock();
        try {
            out->SendMessage(bytes);
        } catch (const RtMidiError&) {
            // A test that needs the message sees it missing.
        }
        guard.lock();
    }
}

void VirusSimulator::Queue(std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        outgoing.push_back(std::move(bytes));
    }
    changed.notify_all();
}

std::vector<ReceivedMessage> VirusSimulator::Received() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

size_t VirusSimulator::ReceivedCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return received.size();
}

bool VirusSimulator::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(lock);
    // Counts what is stored now, so after ClearReceived the count starts from zero although the
    // order numbers go on.
    return changed.wait_for(guard, timeout, [&] { return received.size() >= count; });
}

void VirusSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> guard(lock);
    received.clear();
}

void VirusSimulator::SetAnswersRequests(bool answer)
{
    std::lock_guard<std::mutex> guard(lock);
    // Affects requests that arrive from now on; dumps already queued still go out.
    answers = answer;
}

size_t VirusSimulator::RequestsAnswered() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requestsAnswered;
}

void VirusSimulator::SendParameterChange(uint8_t type, int part, int parameter, int value)
{
    // Type 0x70, part 0, parameter 5, value 64 gives F0 00 20 33 01 10 70 00 05 40 F7.
    Queue(Message({type, static_cast<uint8_t>(part), static_cast<uint8_t>(parameter), static_cast<uint8_t>(value), 0xF7}));
}

void VirusSimulator::SendControlChange(int channel, int controller, int value)
{
    // Only the channel is masked, so 17 becomes status B1; controller and value must be 0 to 127
    // to be data bytes.
    Queue({static_cast<uint8_t>(0xB0 | (channel & 0x0F)), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)});
}

void VirusSimulator::SendDump(int part)
{
    Queue(Dump(part));
}

void VirusSimulator::SendRaw(const std::vector<uint8_t>& bytes)
{
    Queue(bytes);
}

}  // namespace virussim
