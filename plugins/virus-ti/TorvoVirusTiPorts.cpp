// The MIDI ports: opening them by name, every write to the synthesizer, the input callback,
// and the patch request and upload.
#include <cstdio>

#include "DebugPrintf.h"
#include "ErrorBox.h"
#include "MidiPortLists.h"
#include "TorvoVirusTi.h"

namespace {

const char* const kInputFailure = "TorvoVirusTi: Could not open MIDI input device. Patch receiving will be disabled.";
const char* const kOutputFailure =
    "TorvoVirusTi: Could not open MIDI output device. All communication with the Virus will be disabled.";
const char* const kSequencerModeFailure = "TorvoVirusTi: Error while setting the synth into sequencer mode.";

void AppendFailure(std::string& failures, const char* message, const std::exception& error)
{
    failures += message;
    failures += "\nError: ";
    failures += error.what();
    failures += "\n";
}

// "Write MIDI: " and every byte as "%.2X ". Messages of up to kShortMessage bytes (notes,
// parameter changes, requests) are written on the stack: the audio thread sends notes through
// here and must not allocate.
void TraceWrite(const uint8_t* data, int length)
{
    constexpr int kShortMessage = 32;
    static const char prefix[] = "Write MIDI: ";
    if (length <= kShortMessage) {
        char text[sizeof prefix + 3 * kShortMessage];
        int used = std::snprintf(text, sizeof text, "%s", prefix);
        for (int i = 0; i < length; ++i)
            used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%.2X ", data[i]);
        DebugPrintf("%s\n", text);
        return;
    }
    std::string text(prefix);
    char byte[4];
    for (int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%.2X ", data[i]);
        text += byte;
    }
    DebugPrintf("%s\n", text.c_str());
}

}  // namespace

void TorvoVirusTi::Send(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0)
        return;
    TraceWrite(data, length);
    const juce::ScopedLock hold(lock);
    if (!midiOut.IsPortOpen())
        return;
    try {
        midiOut.SendMessage(data, static_cast<size_t>(length));
    } catch (const std::exception& error) {
        DebugPrintf("Write MIDI failed : %s\n", error.what());
    }
}

int TorvoVirusTi::FindPort(bool input)
{
    const juce::ScopedLock hold(lock);
    const std::string& wanted = input ? midiInName : midiOutName;
    auto ignore = [](unsigned, const std::string&) {};
    return input ? FindPortIndex(midiIn, wanted, ignore) : FindPortIndex(midiOut, wanted, ignore);
}

void TorvoVirusTi::ReopenPorts()
{
    // Collected per port and shown input first, however the steps are ordered.
    std::string inputFailure, outputFailure, modeFailure;
    {
        // Two calls at once (the editor's selectors, a state load) take turns: the input is
        // closed outside `lock`, so `lock` alone would let one call close the port while the
        // other opens it. The input thread never takes this one.
        std::lock_guard<std::mutex> turn(portsLock);

        // Without `lock`: closing waits for a running input callback, which may wait for it.
        try {
            midiIn.ClosePort();
        } catch (const std::exception& error) {
            AppendFailure(inputFailure, kInputFailure, error);
        }

        const juce::ScopedLock hold(lock);
        // The output goes first, while the input is closed. On JACK the input callback runs
        // inside the server's process cycle, and one that waits for `lock` holds every
        // further cycle up; closing the output and opening it (until the connection carries
        // messages) both wait for cycles. With the input open, a patch arriving now would
        // stall the server until the opening gives up.
        try {
            midiOut.ClosePort();
            const int index = FindPort(false);
            if (index != -1) {
                DebugPrintf("Opening output port %d\n", index);
                midiOut.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
            }
        } catch (const std::exception& error) {
            AppendFailure(outputFailure, kOutputFailure, error);
            midiOut.ClosePort();
        }

        try {
            if (midiOut.IsPortOpen())
                virus.Connect(this, this);
        } catch (const std::exception& error) {
            AppendFailure(modeFailure, kSequencerModeFailure, error);
        }

        // The input last: its callbacks pass only once its opening has returned.
        try {
            const int index = FindPort(true);
            if (index != -1) {
                DebugPrintf("Opening input port %d\n", index);
                midiIn.IgnoreTypes(false, true, true);
                midiIn.OpenPort(static_cast<unsigned>(index), "RtMidi Input");
            }
        } catch (const std::exception& error) {
            AppendFailure(inputFailure, kInputFailure, error);
            // A failed opening delivered nothing, so no callback can be waiting for `lock`.
            midiIn.ClosePort();
        }
    }
    const std::string failures = inputFailure + outputFailure + modeFailure;
    if (failures.empty())
        return;
    DebugPrintf("Error: %s", failures.c_str());
    // No lock held: the box may stay open for minutes, and the audio thread's notes wait for
    // `lock`. From a thread other than JUCE's the box is handed over without waiting.
    HALCYR::ShowErrorBox(failures);
}

void TorvoVirusTi::SetInputPortName(const std::string& name)
{
    bool changed = false;
    {
        const juce::ScopedLock hold(lock);
        if (name != midiInName) {
            midiInName = name;
            changed = true;
        }
    }
    if (changed)
        ReopenPorts();
}

void TorvoVirusTi::SetOutputPortName(const std::string& name)
{
    bool changed = false;
    {
        const juce::ScopedLock hold(lock);
        if (name != midiOutName) {
            midiOutName = name;
            changed = true;
        }
    }
    if (changed)
        ReopenPorts();
}

void TorvoVirusTi::MidiInputCallback(double timeStamp, std::vector<unsigned char>* message, void* userData)
{
    static_cast<TorvoVirusTi*>(userData)->OnMidiInput(timeStamp, message);
}

void TorvoVirusTi::OnMidiInput(double, const std::vector<uint8_t>* message)
{
    if (message == nullptr)
        return;
    std::string text = "Received MIDI (" + std::to_string(message->size()) + " bytes): ";
    char field[16];
    for (size_t i = 0; i < message->size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(field, sizeof field, "\n%.8X: ", static_cast<unsigned>(i));
            text += field;
        }
        std::snprintf(field, sizeof field, "%.2X ", (*message)[i]);
        text += field;
    }
    DebugPrintf("%s\n", text.c_str());
    // The link carries a message split over several deliveries over to the next one.
    virus.Parse(message->data(), static_cast<int>(message->size()));
}

bool TorvoVirusTi::RequestPatch()
{
    virus.RequestSingle(part.load());
    return true;
}

bool TorvoVirusTi::SendPatch()
{
    const juce::ScopedLock hold(lock);
    return virus.SendPatch(part.load(), patch);
}
