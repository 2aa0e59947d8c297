// A simulated Virus TI for tests: two MIDI ports of its own on the JACK server named by
// JACK_DEFAULT_SERVER, seen by every RtMidi client of that server.
//
//   virussim::VirusSimulator synth;              // throws std::runtime_error without a server
//   synth.InputPortName()   // the synthesizer's MIDI in: find it in ListOutputPorts and
//                           // open a MidiOutputPort on it to send to the synthesizer
//   synth.OutputPortName()  // the synthesizer's MIDI out: find it in ListInputPorts
//
// What it does:
//  - records every message that arrives on its input, numbered in arrival order from 0
//    (Received, WaitForReceived, ClearReceived);
//  - answers each single request F0 00 20 33 01 10 30 00 pp F7 with the complete 524-byte
//    single dump Dump(pp) on its output (unless SetAnswersRequests(false));
//  - on command sends a parameter change (70/71/6E), a control change, an unsolicited dump or
//    any bytes.
//
// Dump(part): F0 00 20 33 01 10, type 10, byte 7 = 00, byte 8 = part, byte i of 9..522 =
// PatternByte(part, i) = (i + 3 * part) & 0x7F, except bytes 249..258, which hold
// PatchName(part) = "SimPart-" and the part in two decimal digits ("SimPart-05"), and
// byte 523 = F7.
//
// Threads: the commands and queries may be called from any thread. Answers go out from a
// thread of the simulator's own, never from JACK's process thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MidiInputPort;
class MidiOutputPort;

namespace virussim {

struct ReceivedMessage {
    uint64_t order;  // 0 for the first message received, then 1, 2, ...
    std::vector<uint8_t> bytes;
};

class VirusSimulator {
public:
    // `name` becomes the JACK client names "<name>-in" and "<name>-out"; empty: a name unique
    // to this process and object.
    explicit VirusSimulator(const std::string& name = "");
    ~VirusSimulator();
    VirusSimulator(const VirusSimulator&) = delete;
    VirusSimulator& operator=(const VirusSimulator&) = delete;

    const std::string& InputPortName() const { return inputPortName; }
    const std::string& OutputPortName() const { return outputPortName; }

    std::vector<ReceivedMessage> Received() const;
    size_t ReceivedCount() const;
    // Waits until at least `count` messages have arrived; false after `timeout`.
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Forgets what arrived; numbering goes on.
    void ClearReceived();

    void SetAnswersRequests(bool answers);
    size_t RequestsAnswered() const;

    // type 0x70 (page A), 0x71 (page B) or 0x6E (page C).
    void SendParameterChange(uint8_t type, int part, int parameter, int value);
    void SendControlChange(int channel, int controller, int value);
    void SendDump(int part);
    void SendRaw(const std::vector<uint8_t>& bytes);

    static std::vector<uint8_t> Dump(int part);
    static std::string PatchName(int part);
    static uint8_t PatternByte(int part, int index);

private:
    static void OnMessage(double timeStamp, std::vector<unsigned char>* message, void* self);
    void AnswerLoop();
    void Queue(std::vector<uint8_t> bytes);

    std::string inputPortName;
    std::string outputPortName;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<ReceivedMessage> received;
    uint64_t nextOrder = 0;
    bool answers = true;
    size_t requestsAnswered = 0;
    std::deque<std::vector<uint8_t>> outgoing;
    bool stopping = false;

    std::unique_ptr<MidiOutputPort> out;
    std::unique_ptr<MidiInputPort> in;
    std::thread sender;
};

}  // namespace virussim
