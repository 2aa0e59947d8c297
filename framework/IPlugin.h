// The two interfaces between the framework and a plug-in class. A plug-in class derives from
// IPlugin (first base) and never sees a VST type; it reaches the host only through IHost.
//
// Threads: the host's UI thread (the dispatcher) is not JUCE's message thread here. JUCE runs on
// the framework's GUI thread (GuiRuntime.h), where the editor is made, shown and deleted and its
// timers and input run. State that an editor reads and the dispatcher writes (a state load,
// setParameter) is shared between two threads; JUCE components are touched only by the editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace juce {
class Component;
}

namespace HALCYR {

class IPlugin {
public:
    virtual ~IPlugin() = default;

    // Host UI thread (effSetSampleRate); may arrive before the first block or between blocks.
    virtual void SetSampleRate(float rate) = 0;

    // Audio thread. One stretch of a block: always two input and two output channel pointers,
    // frames >= 1; the plug-in replaces the outputs. Must not allocate, lock or call JUCE.
    virtual void Process(float** inputs, float** outputs, int frames) = 0;

    // Audio thread, before the first stretch of a block whose host tempo changed; also the
    // private dispatcher opcode 0x10000 on whatever thread the host dispatches from.
    virtual void SetTempo(float bpm) = 0;

    // Audio thread, between two stretches, at the event's sample offset. velocity 1..127.
    virtual void NoteOn(int channel, int note, int velocity) = 0;

    // Audio thread. Also a note-on with velocity 0, passed with velocity 0.
    virtual void NoteOff(int channel, int note, int velocity) = 0;

    // Audio thread. value = (b - 8192) / 8192 for the 14-bit bend b: -1 .. +8191/8192.
    virtual void PitchBend(int channel, float value) { (void)channel; (void)value; }

    // Host UI thread (chunk requests). true: SaveState/LoadState are the saved state;
    // false: the framework stores 4 bytes per parameter.
    virtual bool UsesChunks() { return false; }
    virtual std::vector<uint8_t> SaveState() { return {}; }
    virtual void LoadState(const std::vector<uint8_t>& chunk) { (void)chunk; }

    // Any thread the host asks from; plain answers without side effects.
    virtual std::string GetName() = 0;
    virtual std::string GetVendor() = 0;
    virtual void GetEditorSize(int* width, int* height) { *width = 1; *height = 1; }

    // JUCE's message thread, under the MessageManagerLock of effEditOpen, while the host's
    // thread waits for it. The caller owns the new component; null means no editor.
    virtual juce::Component* CreateEditor() { return nullptr; }

    // IsSynth and GetUniqueId are read once at creation, HasEditor and GetNumParameters then
    // and again later: all four answers must stay the same for the instance's life.
    virtual bool IsSynth() { return false; }
    virtual bool HasEditor() { return false; }
    virtual void GetUniqueId(char id[4]) = 0;
    virtual int GetNumParameters() { return 0; }

    // Host UI thread, the host's automation thread or the audio thread (hosts differ). The
    // framework only passes 0 <= index < GetNumParameters(); values are normalised 0..1.
    virtual std::string GetParameterName(int index) { (void)index; return "NoName"; }
    virtual float GetParameter(int index) { (void)index; return 0.0f; }
    virtual std::string GetParameterDisplay(int index) { (void)index; return "NoText"; }
    virtual void SetParameter(int index, float value) { (void)index; (void)value; }
};

// What a plug-in may ask of the host. The pointer a factory receives stays valid until the
// plug-in is deleted.
class IHost {
public:
    virtual ~IHost() = default;

    // Caller's thread, no lock: sends up to 4 bytes as one MIDI event; returns the host's answer.
    virtual int SendMidi(const char* data, unsigned length) = 0;

    // Caller's thread, no lock: parameter `index` now has the normalised `value`.
    virtual void Automate(int index, float value) = 0;
};

using PluginFactory = IPlugin* (*)(IHost* host);

// Called from a plug-in unit's static initialiser; a later call replaces an earlier factory.
bool RegisterPluginFactory(PluginFactory factory);

}  // namespace HALCYR
