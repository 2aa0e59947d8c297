// One plug-in instance as the host sees it: the AEffect record, the dispatcher, block
// processing with MIDI events, the chunk exchange, and IHost for the plug-in.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "GuiRuntime.h"
#include "IPlugin.h"
#include "VstAbi.h"

namespace HALCYR {

class EditorWrapper;

// Dispatcher opcode of our own: the host (or a test) sets the tempo directly.
constexpr int32_t effPrivateSetTempo = 0x10000;

class PluginWrapper : public IHost {
public:
    // Host UI thread. The destructor closes an open editor, deletes the plug-in, leaves the set
    // of live instances and releases its hold on JUCE's GUI side (the last one stops it).
    ~PluginWrapper() override;

    int SendMidi(const char* data, unsigned length) override;
    void Automate(int index, float value) override;

    // Called once by CreateEffect right after the factory; takes ownership of the plug-in.
    void Init(IPlugin* plugin);

    intptr_t Dispatch(int opcode, int index, intptr_t value, void* ptr, float opt);

    // Audio thread: the body of both the process and the processReplacing entries.
    void ProcessBlock(float** inputs, float** outputs, int sampleFrames);

    // JUCE's message thread: wraps a new editor component of the plug-in, unless one is open.
    void CreateEditorWrapper();

    // The thread that exits the process, for an instance the host never closed, once the GUI
    // thread has halted (HaltGuiForExit): deletes the plug-in as effClose would, but keeps the
    // wrapper, whose entries answer as a closed instance's from now on, and the editor, which
    // never runs again. Answers false, leaving the instance as it is, when a call the host is
    // making into it has not ended by `deadline`.
    bool CloseAtExit(Deadline deadline);

    static constexpr double defaultHostTempo = 145.0;

    // Written on JUCE's message thread only, inside work that the host's thread waits for (or
    // runs itself, on Windows), so the host's thread may read it.
    EditorWrapper* editor = nullptr;
    ERect editorRect{};
    IPlugin* plugin = nullptr;
    audioMasterCallback audioMaster = nullptr;
    AEffect effect{};
    std::vector<uint8_t> chunk;
    std::vector<VstMidiEvent> pendingEvents;
    double lastTempo = 0.0;
    bool tempoPassed = false;  // false until the first tempo reached SetTempo
    bool holdsGui = false;  // set by CreateEffect once the wrapper is made: it holds the GUI side up
    bool closing = false;   // under the instances' lock: effClose or the exit is closing it
    bool deletedInsideMessage = false;  // effClose came inside a modal loop (CloseAfterModalLoops)
    // For the exit: the host's calls deciding whether they may go in and those inside the
    // entries now, and whether the exit closed the instance. Atomics, so the audio thread takes
    // no lock for them.
    std::atomic<int> callsDeciding{0};
    std::atomic<int> callsInside{0};
    std::atomic<bool> closedAtExit{false};

private:
    void HandleMidiEvent(const VstMidiEvent& event);
    void QueueEvents(const VstEvents* events);
    intptr_t BuildChunk();
    void ApplyChunk();
    // Host UI thread; the work runs on JUCE's message thread, which the caller waits for.
    void OpenEditor(void* parentWindow);
    void CloseEditor();
    // effClose from inside one of our modal loops: the instance is deleted once they are over.
    void CloseAfterModalLoops();
    bool IsParameterIndex(int index);

    static PluginWrapper* FromEffect(AEffect* effect);
    static intptr_t VSTCALLBACK DispatcherCallback(AEffect* effect, int32_t opcode, int32_t index,
                                                   intptr_t value, void* ptr, float opt);
    static void VSTCALLBACK ProcessCallback(AEffect* effect, float** inputs, float** outputs,
                                            int32_t sampleFrames);
    static void VSTCALLBACK ProcessReplacingCallback(AEffect* effect, float** inputs, float** outputs,
                                                     int32_t sampleFrames);
    static float VSTCALLBACK GetParameterCallback(AEffect* effect, int32_t index);
    static void VSTCALLBACK SetParameterCallback(AEffect* effect, int32_t index, float value);
};

// The set of live instances: every wrapper between the end of its creation (Init) and the start
// of its destruction. Any thread; the set has a lock of its own.
void AddLiveInstance(PluginWrapper* wrapper);
void RemoveLiveInstance(PluginWrapper* wrapper);
size_t LiveInstanceCount();
bool IsLiveInstance(const PluginWrapper* wrapper);
// effClose: false when the instance is being closed already (by the exit).
bool BeginClosing(PluginWrapper* wrapper);

// Creates one instance; throws on any failure (VSTPluginMain turns that into null).
AEffect* CreateEffect(audioMasterCallback audioMaster);

}  // namespace HALCYR

#if defined(_WIN32)
#define TORVO_EXPORT __declspec(dllexport)
#else
#define TORVO_EXPORT __attribute__((visibility("default")))
#endif

// The deliverable's only export. Host UI thread; never lets an exception out.
extern "C" TORVO_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster);
