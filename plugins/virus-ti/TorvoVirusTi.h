// TorvoVirusTi: a VST 2.x instrument without sound of its own that turns the host into a remote
// control for one part of a Virus TI. Its 240 parameters are the part's sound parameters; each
// change goes to the synthesizer as a control change (page A) or a SysEx parameter message
// (pages B and C); patches and parameter changes that the synthesizer reports come back in; the
// host's notes and pitch bend are forwarded on the part's channel. The state chunk keeps the
// MIDI port names, the part and the current patch.
//
// Threads: the host's dispatcher thread (names, parameters, the chunk), the audio thread
// (Process, notes, pitch bend, setParameter from hosts that automate from it), RtMidi's input
// thread (MidiInputCallback and the sink notifications it leads to) and, through the editor,
// JUCE's message thread. `lock` is re-entrant and guards the writes of the parameter values
// and the part, every access to the patch and the port names, each write to the MIDI output
// and the port changes; the values and the part are read without it.
//
// No thread holds `lock` while it closes the MIDI input (closing waits for a running input
// callback, which may be waiting for `lock`) or while a warning box is open.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CMorvane.h"
#include "IMidiSink.h"
#include "IMidiSource.h"
#include "IPlugin.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "VirusParameters.h"
#include "VirusPatch.h"

// The number a value x stands for on the synthesizer: floor(x * 127 + 0.5), limited to
// 0..127; a value that is not a number counts as 0.
int SevenBitValue(float x);

// The parameter value of a byte b received from the synthesizer: b * (1/127) in single
// precision. SevenBitValue gives b back for every b from 0 to 127.
float ReceivedByteValue(int b);

class TorvoVirusTi : public HALCYR::IPlugin, public IMidiSink, public IMidiSource {
public:
    // The state chunk's last field, read little-endian: the bytes 37 13 D5 B0.
    static constexpr uint32_t kEndMarker = 0xB0D51337;

    // Opens no port and sends nothing.
    explicit TorvoVirusTi(HALCYR::IHost* host);
    // Closes the MIDI input first, so no input callback runs any more; sends nothing.
    ~TorvoVirusTi() override;
    TorvoVirusTi(const TorvoVirusTi&) = delete;
    TorvoVirusTi& operator=(const TorvoVirusTi&) = delete;

    // --- HALCYR::IPlugin ---
    void SetSampleRate(float) override {}
    // Audio thread: silence on both outputs; the inputs are not read.
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float) override {}
    // Audio thread: forwarded on the part's channel, whatever channel the host used. They
    // take `lock` inside Send, so they wait while another thread holds it.
    void NoteOn(int channel, int note, int velocity) override;
    void NoteOff(int channel, int note, int velocity) override;
    void PitchBend(int channel, float value) override;
    bool UsesChunks() override { return true; }
    // Dispatcher thread (effGetChunk, effSetChunk).
    std::vector<uint8_t> SaveState() override;
    // Never throws end_of_stream: a damaged chunk is applied as far as it reads whole. Then
    // reopens the ports (a box for port failures) and uploads the patch.
    void LoadState(const std::vector<uint8_t>& chunk) override;
    std::string GetName() override { return "TorvoVirusTi"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetEditorSize(int* width, int* height) override;
    // JUCE's message thread: a new TorvoVirusTiEditor on this plug-in.
    juce::Component* CreateEditor() override;
    bool IsSynth() override { return true; }
    bool HasEditor() override { return true; }
    void GetUniqueId(char id[4]) override;
    int GetNumParameters() override { return kVirusParameterCount; }
    // Any thread, no lock: the constant table, or one value written whole.
    std::string GetParameterName(int index) override;
    float GetParameter(int index) override;
    std::string GetParameterDisplay(int index) override;
    // Sends the change when its 7-bit value changed; does not report it back to the host.
    void SetParameter(int index, float value) override;

    // --- IMidiSink ---
    // Any thread: one message to the synthesizer when the output is open, dropped otherwise.
    // A failed write is only traced.
    void Send(const uint8_t* data, int length) override;
    // MIDI input thread: a single dump for the selected part becomes the current patch and
    // sets every parameter it holds (each reported to the host, none sent back).
    void OnPatchReceived(int part, const VirusPatch& patch) override;
    // MIDI input thread: the synthesizer changed a parameter (of any part).
    void OnParameterChanged(int part, int parameter, int value) override;

    // --- IMidiSource (nothing polls it) ---
    void FlushInput() override {}
    bool ReadMessage(std::vector<uint8_t>&) override { return false; }

    // Caller's thread. Stores the value (not limited to 0..1); with sendToSynth, sends it when
    // its 7-bit value changed; with notifyHost, reports it through IHost::Automate, with
    // `lock` held. Indexes outside the table are ignored.
    void SetParameterInternal(int index, float value, bool sendToSynth, bool notifyHost);

    // Any thread, no lock. A port whose JACK server went away counts as closed.
    bool IsInputOpen() const { return midiIn.IsPortOpen(); }
    bool IsOutputOpen() const { return midiOut.IsPortOpen(); }

    // Hold no lock when calling these: a changed name reopens both ports.
    void SetInputPortName(const std::string& name);
    void SetOutputPortName(const std::string& name);

    // Closes both ports and opens them again by name, puts the synthesizer into sequencer
    // mode when the output opened, and shows one "Error" box for whatever failed. Calls from
    // two threads take turns. Hold no lock when calling.
    void ReopenPorts();
    // The index of the port named `midiInName` (input) or `midiOutName`, or -1. Under `lock`.
    int FindPort(bool input);

    // Asks the synthesizer for the selected part's patch; true whether or not it answers.
    bool RequestPatch();
    // Uploads the current patch to the selected part; false, sending nothing, for a patch of
    // fewer than 9 bytes.
    bool SendPatch();

    // RtMidi's input thread: userData is the plug-in.
    static void MidiInputCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);
    void OnMidiInput(double timeStamp, const std::vector<uint8_t>* message);

    // Entries 0..239 are the parameters of the table's rows; the rest stay 0. Written under
    // `lock`, read without it.
    std::atomic<float> params[512];
    HALCYR::IHost* host;
    juce::CriticalSection lock;
    MidiInputPort midiIn;
    std::string midiInName;
    std::string midiOutName;
    MidiOutputPort midiOut;
    VirusPatch patch;
    // 0..15: the channel of forwarded notes, pitch bend and control changes and the part byte
    // of SysEx messages. Written under `lock`, read without it.
    std::atomic<int> part{0};
    CMorvane virus;

private:
    void SendParameterChange(const VirusParameter& row, int value);

    // Serialises ReopenPorts. Never taken by the input thread, and never while `lock` is held.
    std::mutex portsLock;
};

HALCYR::IPlugin* CreateTorvoVirusTi(HALCYR::IHost* host);
