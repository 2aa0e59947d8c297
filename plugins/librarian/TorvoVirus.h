// TorvoMorvane's plug-in object: a patch librarian for the Virus TI, an instrument without
// sound and without parameters. It keeps one single patch for each of the synthesizer's 16
// parts, fills slot k with the dump that part k sends back on request, uploads a slot's dump
// to its part, and keeps the 16 dumps and its two MIDI port names in its state chunk; loading
// that chunk reopens the ports and uploads all 16 again.
//
// Threads. Three enter the object:
//  - the host's UI thread (the dispatcher: state chunk, names, editor size, effEditOpen),
//  - JUCE's message thread, which on Linux is the framework's GUI thread and not the host's
//    (GuiRuntime.h): the editor, its port choices and row buttons, the posted refreshes,
//  - RtMidi's input thread (libjack's process thread on JACK): MidiInputCallback, then
//    CMorvane::Parse and OnPatchReceived.
// The audio thread's Process, NoteOn and NoteOff touch no member.
//
// Two locks, never one inside the other, and neither held while a warning box is open (a box
// on the message thread runs a modal loop that may call in here):
//  - slotLock: every access to the 16 slots, from every thread;
//  - portLock: the two ports and the two port names. The host's thread and the message thread
//    both open, close and write the ports. The input thread never takes it, so closing the
//    input port under it cannot wait for a callback that waits for it.
// The link itself needs none: only the input thread parses, and every thread only reads the
// sink pointer, which Connect is always given unchanged. The refresh target's own lock is
// taken by a refresh running on the message thread (editors may take the two above inside it)
// and by the destructor, which holds nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CMorvane.h"
#include "ILibrarianEditor.h"
#include "IMidiSink.h"
#include "IMidiSource.h"
#include "IPlugin.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "VirusPatch.h"

class TorvoVirus : public HALCYR::IPlugin, public IMidiSink, public IMidiSource {
public:
    static constexpr int kSlotCount = 16;

    // Opens no port and sends nothing. RtMidi that cannot be initialised does not throw
    // here: the ports then list nothing and fail to open, which ReopenPorts reports.
    TorvoVirus();
    // Sends nothing and tells no editor anything. Closes the input port first, so that no
    // input callback runs any more; a refresh still queued for the message thread is dropped.
    ~TorvoVirus() override;
    TorvoVirus(const TorvoVirus&) = delete;
    TorvoVirus& operator=(const TorvoVirus&) = delete;

    // HALCYR::IPlugin.
    void SetSampleRate(float) override {}
    // Audio thread: silence on both outputs; the inputs are not read.
    void Process(float** inputs, float** outputs, int frames) override;
    void SetTempo(float) override {}
    // The host's notes are not forwarded to the synthesizer.
    void NoteOn(int, int, int) override {}
    void NoteOff(int, int, int) override {}
    bool UsesChunks() override { return true; }
    // Host UI thread. A version-2 chunk of the slots and the port names; changes nothing.
    std::vector<uint8_t> SaveState() override;
    // Host UI thread. Restores the slots (and, from version 2, the port names), then reopens
    // the ports, puts the synthesizer into sequencer mode and uploads every slot. A damaged
    // chunk stops the reading where it fails, keeping the slots read before it, and touches
    // neither the ports nor the synthesizer. Never throws.
    void LoadState(const std::vector<uint8_t>& chunk) override;
    std::string GetName() override { return "TorvoVirus"; }
    std::string GetVendor() override { return "Torvo"; }
    void GetEditorSize(int* width, int* height) override;
    // Message thread: a new VirusEditor showing this object; the caller owns it.
    juce::Component* CreateEditor() override;
    bool IsSynth() override { return true; }
    bool HasEditor() override { return true; }
    void GetUniqueId(char id[4]) override;

    // IMidiSink: every byte CMorvane writes. Any thread. Only SysEx messages (first byte F0)
    // pass, and only while the output port is open; everything else is dropped. A device
    // failure of the write passes to the caller as RtMidiError.
    void Send(const uint8_t* data, int length) override;
    // IMidiSource: nothing in the system polls it.
    void FlushInput() override {}
    bool ReadMessage(std::vector<uint8_t>&) override { return false; }
    // IMidiSink, MIDI input thread: stores a dump whose part byte names a slot (0..15) and
    // hands RefreshAllEditors to the message thread without waiting; any other is ignored.
    void OnPatchReceived(int part, const VirusPatch& patch) override;

    // Any thread. The editor passes slots 0..15; any other slot reads as an empty patch and
    // is never written.
    VirusPatch GetPatch(int slot);
    // Sends nothing and refreshes no editor.
    void SetPatch(int slot, const VirusPatch& patch);

    // Message thread only, like the editors that call them.
    void RegisterEditor(ILibrarianEditor* editor);
    void UnregisterEditor(ILibrarianEditor* editor);
    // Message thread only: the line "RefreshAllEditors" on standard output, then Refresh of
    // every registered editor in ascending order of their addresses.
    void RefreshAllEditors();

    // Ports and traffic. Host UI thread or message thread; never with a lock of the caller
    // held, since they may show a warning box.
    //
    // The index of the port, in the direction asked for, whose name is exactly the stored
    // name, or -1.
    int FindPort(bool input);
    // Closes both ports, reopens each whose name is listed, sends the sequencer-mode message
    // when the output opened, and shows the failures: the input's at once, then all of them.
    void ReopenPorts();
    // Store the name and reopen both ports, every time, also with the name already stored.
    void SetInputPortName(const std::string& name);
    void SetOutputPortName(const std::string& name);
    std::string GetInputPortName();
    std::string GetOutputPortName();
    bool IsInputOpen();
    bool IsOutputOpen();
    // Asks part `slot` for its patch; false after a device failure (reported in a box), true
    // otherwise, also when the output is closed and the request went nowhere. The answer
    // lands in the slot its dump names.
    bool RequestPatch(int slot);
    // Uploads slot `slot`'s dump to part `slot` (byte 8 set to the slot). An empty or short
    // slot sends nothing; a device failure is reported in a box.
    void SendPatch(int slot);
    // MIDI input thread: every message that arrives on the input port, SysEx included.
    static void MidiInputCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);

    // The chunk's sized strings: a 4-byte big-endian length, then that many bytes.
    static void AppendSizedString(std::vector<uint8_t>& chunk, const std::string& text);
    // Reads one at `position` and moves past it; false, changing nothing, when the chunk
    // does not hold a whole one there.
    static bool ReadSizedString(const std::vector<uint8_t>& chunk, int& position, std::string& text);

private:
    // What a refresh handed to the message thread reaches: the plug-in while it lives, null
    // from the start of its destruction on.
    struct RefreshTarget {
        std::mutex lock;
        TorvoVirus* plugin;
    };

    static bool IsSlot(int slot) { return slot >= 0 && slot < kSlotCount; }
    // Input thread, after a slot was stored.
    void PostRefresh();
    std::mutex slotLock;
    std::recursive_mutex portLock;
    std::shared_ptr<RefreshTarget> refreshTarget;

    VirusPatch patches[kSlotCount];
    CMorvane virus;
    std::string midiInName;
    std::string midiOutName;
    MidiInputPort midiIn;
    MidiOutputPort midiOut;
    std::set<ILibrarianEditor*> editors;
};

HALCYR::IPlugin* CreateTorvoVirus(HALCYR::IHost* host);
