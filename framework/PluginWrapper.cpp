#include "PluginWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "EditorWrapper.h"
#include "GuiRuntime.h"
#include "ModalLoops.h"
#include "WindowLayer.h"

namespace HALCYR {

namespace {

// Hosts hand 16-byte buffers for every text request (kVstMaxParamStrLen and friends are
// smaller still in the letter of the interface, but every host allocates at least this).
void TextReply(void* ptr, const std::string& text)
{
    if (ptr == nullptr)
        return;
    char* out = static_cast<char*>(ptr);
    const size_t n = std::min<size_t>(text.size(), 15);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

uint32_t ToFixedPoint(float x)
{
    if (!(x < 1.0f))  // also NaN
        return 0xFFFFFFFFu;
    if (x <= 0.0f)
        return 0;
    // x * 2^32 is exact in double and below 2^32 for every float below 1.
    return static_cast<uint32_t>(std::ldexp(static_cast<double>(x), 32));
}

float FromFixedPoint(uint32_t u) { return static_cast<float>(std::ldexp(static_cast<double>(u), -32)); }

// A host call inside one of the static entries. While one is, the exit does not delete the
// plug-in; once the exit has closed the instance, no call reaches the plug-in any more. Both
// sides use sequentially consistent atomics: either the exit sees the call deciding (and then,
// once it has decided, inside), or the call sees the instance closed. A host that calls again at
// once (an offline render) keeps calls inside nearly all the time, but decides only for a moment.
// A call that cannot touch the plug-in on its own thread is not counted inside (HandsOffOnly).
class EntryCall {
public:
    EntryCall(PluginWrapper* wrapper, bool touchesPlugin) : wrapper(wrapper)
    {
        wrapper->callsDeciding.fetch_add(1);
        open = !wrapper->closedAtExit.load();
        counted = open && touchesPlugin;
        if (counted)
            wrapper->callsInside.fetch_add(1);
        wrapper->callsDeciding.fetch_sub(1);
    }
    ~EntryCall()
    {
        if (counted)
            wrapper->callsInside.fetch_sub(1);
    }
    EntryCall(const EntryCall&) = delete;
    EntryCall& operator=(const EntryCall&) = delete;
    bool open = false;

private:
    PluginWrapper* wrapper;
    bool counted = false;
};

// effEditOpen and effEditClose from any thread but the message thread touch the plug-in only in
// the work they hand to the GUI thread, which runs before the exit halts that thread or never,
// and then wait for it: for ever once it has halted, or when it is itself the thread exiting
// (Xlib's default error handler ending the process). Such a call does not keep the exit from
// deleting the plug-in, and so from closing its JACK clients.
bool HandsOffOnly(int32_t opcode)
{
    if (opcode != effEditOpen && opcode != effEditClose)
        return false;
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || !manager->isThisTheMessageThread();
}

}  // namespace

PluginWrapper::~PluginWrapper()
{
    // No editor may outlive the plug-in it shows.
    CloseEditor();
    delete plugin;
    plugin = nullptr;
    RemoveLiveInstance(this);
    if (holdsGui)
        ReleaseGui(deletedInsideMessage);
}

bool PluginWrapper::CloseAtExit(Deadline deadline)
{
    // From here the entries no longer reach the plug-in. A call that is deciding now has decided
    // once none is (EntryCall); then the calls that got in end, and none follows them (a call
    // waiting for the halted GUI thread does not count: HandsOffOnly).
    closedAtExit.store(true);
    for (const std::atomic<int>* calls : {&callsDeciding, &callsInside})
        while (calls->load() > 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    // The editor stays: the GUI thread that would run it has halted for good.
    delete plugin;
    plugin = nullptr;
    RemoveLiveInstance(this);
    return true;
}

void PluginWrapper::Init(IPlugin* newPlugin)
{
    plugin = newPlugin;
    std::memset(&effect, 0, sizeof(effect));
    effect.magic = kEffectMagic;
    effect.dispatcher = &DispatcherCallback;
    effect.process = &ProcessCallback;
    effect.setParameter = &SetParameterCallback;
    effect.getParameter = &GetParameterCallback;
    effect.processReplacing = &ProcessReplacingCallback;
    effect.numPrograms = 1;
    effect.numParams = plugin->GetNumParameters();
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    char id[4] = {0, 0, 0, 0};
    plugin->GetUniqueId(id);
    std::memcpy(&effect.uniqueID, id, 4);
    if (plugin->HasEditor())
        effect.flags |= effFlagsHasEditor;
    if (plugin->IsSynth())
        effect.flags |= effFlagsIsSynth;
    effect.user = this;
    effect.ioRatio = 1.0f;
    editor = nullptr;
    // A host may queue more events before a block than this; the queue then grows once on
    // the audio thread and keeps its storage from then on.
    pendingEvents.reserve(512);
    AddLiveInstance(this);
}

bool PluginWrapper::IsParameterIndex(int index) { return index >= 0 && index < plugin->GetNumParameters(); }

intptr_t PluginWrapper::Dispatch(int opcode, int index, intptr_t value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen:
        audioMaster(&effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
        return 0;
    case effClose:
        // A host that goes on calling while the process exits may close an instance that the
        // exit is closing or has closed already.
        if (!BeginClosing(this))
            return 1;
        // A Windows host may close from one of its window procedures while a box or a dialog of
        // ours is open: its messages reach it through that modal loop, on this very thread, with
        // the handler that opened the loop still under it.
        if (InsideModalLoop()) {
            CloseAfterModalLoops();
            return 1;
        }
        delete this;
        return 1;
    case effGetProgramName:
        TextReply(ptr, "- Init -");
        return 1;
    case effGetParamLabel:
        TextReply(ptr, "unit");
        return 1;
    case effGetParamDisplay:
        TextReply(ptr, IsParameterIndex(index) ? plugin->GetParameterDisplay(index) : std::string());
        return 1;
    case effGetParamName:
        TextReply(ptr, IsParameterIndex(index) ? plugin->GetParameterName(index) : std::string());
        return 1;
    case effSetSampleRate:
        plugin->SetSampleRate(opt);
        return 1;
    case effEditGetRect: {
        // Hosts pass the address of their ERect pointer; a null one gets nothing written.
        auto** rect = static_cast<ERect**>(ptr);
        if (!plugin->HasEditor()) {
            if (rect != nullptr)
                *rect = nullptr;
            return 0;
        }
        int width = 0;
        int height = 0;
        plugin->GetEditorSize(&width, &height);
        editorRect = ERect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        if (rect != nullptr)
            *rect = &editorRect;
        return 1;
    }
    case effEditOpen:
        OpenEditor(ptr);
        return 1;
    case effEditClose:
        CloseEditor();
        return 1;
    case effEditIdle:
        // Hosts send it to give the editor time on their thread; JUCE runs on its own thread
        // on Linux, and on Windows the host's message pump drives it: neither needs this.
        return 0;
    case effGetChunk: {
        const intptr_t size = BuildChunk();
        if (ptr != nullptr)
            *static_cast<void**>(ptr) = chunk.data();
        return size;
    }
    case effSetChunk: {
        const auto* bytes = static_cast<const uint8_t*>(ptr);
        if (bytes != nullptr && value > 0)
            chunk.assign(bytes, bytes + value);
        else
            chunk.clear();
        ApplyChunk();
        return 1;
    }
    case effProcessEvents:
        QueueEvents(static_cast<const VstEvents*>(ptr));
        return 1;
    case effCanBeAutomated:
        return 1;
    case effGetEffectName:
    case effGetProductString:
        TextReply(ptr, plugin->GetName());
        return 1;
    case effGetVendorString:
        TextReply(ptr, plugin->GetVendor());
        return 1;
    case effCanDo: {
        const char* what = static_cast<const char*>(ptr);
        if (what == nullptr)
            return 0;
        return (std::strcmp(what, "receiveVstMidiEvent") == 0 || std::strcmp(what, "sendVstMidiEvent") == 0) ? 1 : 0;
    }
    case effGetNumMidiInputChannels:
    case effGetNumMidiOutputChannels:
        return 16;
    case effPrivateSetTempo:
        plugin->SetTempo(opt);
        return 1;
    default:
        return 0;
    }
}

void PluginWrapper::QueueEvents(const VstEvents* events)
{
    if (events == nullptr)
        return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        VstMidiEvent copy;
        std::memcpy(&copy, event, sizeof(copy));
        pendingEvents.push_back(copy);
    }
}

void PluginWrapper::ProcessBlock(float** inputs, float** outputs, int sampleFrames)
{
    const auto* timeInfo = reinterpret_cast<const VstTimeInfo*>(
        audioMaster(&effect, audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f));
    const double tempo = timeInfo != nullptr ? timeInfo->tempo : defaultHostTempo;
    // A tempo that is not a number never counts as a change, so it never reaches the plug-in.
    if (!std::isnan(tempo) && (!tempoPassed || tempo != lastTempo)) {
        plugin->SetTempo(static_cast<float>(tempo));
        lastTempo = tempo;
        tempoPassed = true;
    }

    float* in[2] = {inputs[0], inputs[1]};
    float* out[2] = {outputs[0], outputs[1]};
    int pos = 0;
    size_t next = 0;
    while (pos < sampleFrames) {
        const VstMidiEvent* event = nullptr;
        int split = sampleFrames;
        if (next < pendingEvents.size()) {
            event = &pendingEvents[next++];
            split = std::min(event->deltaFrames, sampleFrames);
        }
        if (split > pos) {
            const int frames = split - pos;
            plugin->Process(in, out, frames);
            for (float*& p : in)
                p += frames;
            for (float*& p : out)
                p += frames;
            pos = split;
        }
        if (event != nullptr)
            HandleMidiEvent(*event);
    }
    pendingEvents.clear();  // keeps the storage: no allocation in steady state
}

void PluginWrapper::HandleMidiEvent(const VstMidiEvent& event)
{
    const auto status = static_cast<uint8_t>(event.midiData[0]);
    const int kind = (status >> 4) & 7;
    const int channel = status & 0x0F;
    const int d1 = static_cast<uint8_t>(event.midiData[1]) & 0x7F;
    const int d2 = static_cast<uint8_t>(event.midiData[2]) & 0x7F;
    switch (kind) {
    case 1:
        if (d2 > 0)
            plugin->NoteOn(channel, d1, d2);
        else
            plugin->NoteOff(channel, d1, 0);
        break;
    case 0:
        plugin->NoteOff(channel, d1, d2);
        break;
    case 6: {
        const int bend = (d2 << 7) | d1;
        plugin->PitchBend(channel, static_cast<float>(bend - 8192) / 8192.0f);
        break;
    }
    default:
        break;
    }
}

intptr_t PluginWrapper::BuildChunk()
{
    if (plugin->UsesChunks()) {
        chunk = plugin->SaveState();
    } else {
        chunk.clear();
        const int count = plugin->GetNumParameters();
        for (int i = 0; i < count; ++i) {
            const uint32_t u = ToFixedPoint(plugin->GetParameter(i));
            for (int b = 0; b < 4; ++b)
                chunk.push_back(static_cast<uint8_t>(u >> (8 * b)));
        }
    }
    return static_cast<intptr_t>(chunk.size());
}

void PluginWrapper::ApplyChunk()
{
    if (plugin->UsesChunks()) {
        plugin->LoadState(chunk);
        return;
    }
    const int count = plugin->GetNumParameters();
    for (int i = 0; i < count && 4 * (static_cast<size_t>(i) + 1) <= chunk.size(); ++i) {
        const uint8_t* p = &chunk[4 * static_cast<size_t>(i)];
        const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        plugin->SetParameter(i, FromFixedPoint(u));
    }
}

void PluginWrapper::Automate(int index, float value)
{
    audioMaster(&effect, audioMasterAutomate, index, 0, nullptr, value);
}

int PluginWrapper::SendMidi(const char* data, unsigned length)
{
    VstMidiEvent event;
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = 24;
    std::memcpy(event.midiData, data, std::min(length, 4u));
    VstEvents events;
    std::memset(&events, 0, sizeof(events));
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    return static_cast<int>(audioMaster(&effect, audioMasterProcessEvents, 0, 0, &events, 0.0f));
}

void PluginWrapper::CreateEditorWrapper()
{
    if (editor != nullptr)
        return;
    juce::Component* content = plugin->CreateEditor();
    if (content == nullptr)
        return;
    content->setOpaque(true);
    content->setVisible(true);
    auto* wrapper = new EditorWrapper();
    wrapper->setOpaque(true);
    wrapper->setBounds(content->getBounds());
    content->setTopLeftPosition(0, 0);
    wrapper->addAndMakeVisible(content);
    // A press anywhere inside the plug-in's editor also reaches the wrapper's mouseDown.
    wrapper->addMouseListener(wrapper, true);
    editor = wrapper;
}

void PluginWrapper::OpenEditor(void* parentWindow)
{
    auto open = [this, parentWindow] {
        const juce::MessageManagerLock lock;
        delete editor;
        editor = nullptr;
        CreateEditorWrapper();
        if (editor == nullptr)
            return;
        ConnectToXServer();
        editor->addToDesktop(0);
        IWindowLayer& windows = WindowLayer();
        const WindowHandle h = editor->getWindowHandle();
        windows.SetParent(h, parentWindow);
        windows.SetWindowLongA(h, GWL_STYLE, (windows.GetWindowLongA(h, GWL_STYLE) & 0x3FFFFFFF) | WS_CHILD);
        windows.SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
        editor->setVisible(true);
    };
    // A second effEditOpen deletes the open editor first, as effEditClose does.
    if (editor != nullptr)
        RunOutsideModalLoops(open);
    else
        RunOnMessageThread(open);
}

void PluginWrapper::CloseEditor()
{
    auto close = [this] {
        const juce::MessageManagerLock lock;
        delete editor;
        editor = nullptr;
    };
    // Not under a handler of the editor that is still running a box or a dialog: that loop ends,
    // and the editor goes once the handler has returned. Without an editor the call still goes
    // through the message thread (and returns once everything queued there before it has run).
    if (editor != nullptr)
        RunOutsideModalLoops(close);
    else
        RunOnMessageThread(close);
}

void PluginWrapper::CloseAfterModalLoops()
{
    // The host may unload the library as soon as effClose returns, while our handler is still on
    // the stack and the deletion still to come.
    KeepLibraryLoaded();
    // The deletion runs inside one of JUCE's messages, where the hold it releases cannot shut
    // JUCE down (ReleaseGui).
    deletedInsideMessage = true;
    RunOutsideModalLoops([this] { delete this; });
}

PluginWrapper* PluginWrapper::FromEffect(AEffect* effect) { return static_cast<PluginWrapper*>(effect->user); }

namespace {

void Silence(float** outputs, int32_t sampleFrames)
{
    for (int channel = 0; channel < 2 && sampleFrames > 0; ++channel)
        std::fill(outputs[channel], outputs[channel] + sampleFrames, 0.0f);
}

}  // namespace

// The static entries are the boundary to the host's C code: an exception from the plug-in
// (an allocation failing while a large chunk loads, say) must not unwind into the host, which
// would end its process. The request then answers as an unknown one does.
intptr_t VSTCALLBACK PluginWrapper::DispatcherCallback(AEffect* effect, int32_t opcode, int32_t index,
                                                       intptr_t value, void* ptr, float opt)
{
    PluginWrapper* self = FromEffect(effect);
    try {
        // effClose deletes the wrapper the call would be counted in.
        if (opcode == effClose)
            return self->Dispatch(opcode, index, value, ptr, opt);
        const EntryCall call(self, !HandsOffOnly(opcode));
        return call.open ? self->Dispatch(opcode, index, value, ptr, opt) : 0;
    } catch (...) {
        return 0;
    }
}

void VSTCALLBACK PluginWrapper::ProcessCallback(AEffect* effect, float** inputs, float** outputs,
                                                int32_t sampleFrames)
{
    ProcessReplacingCallback(effect, inputs, outputs, sampleFrames);
}

void VSTCALLBACK PluginWrapper::ProcessReplacingCallback(AEffect* effect, float** inputs, float** outputs,
                                                         int32_t sampleFrames)
{
    PluginWrapper* self = FromEffect(effect);
    const EntryCall call(self, true);
    if (!call.open) {
        Silence(outputs, sampleFrames);
        return;
    }
    try {
        self->ProcessBlock(inputs, outputs, sampleFrames);
    } catch (...) {
        // A block cut short leaves silence, not whatever the plug-in had written so far.
        self->pendingEvents.clear();
        Silence(outputs, sampleFrames);
    }
}

float VSTCALLBACK PluginWrapper::GetParameterCallback(AEffect* effect, int32_t index)
{
    PluginWrapper* self = FromEffect(effect);
    const EntryCall call(self, true);
    try {
        return call.open && self->IsParameterIndex(index) ? self->plugin->GetParameter(index) : 0.0f;
    } catch (...) {
        return 0.0f;
    }
}

void VSTCALLBACK PluginWrapper::SetParameterCallback(AEffect* effect, int32_t index, float value)
{
    PluginWrapper* self = FromEffect(effect);
    const EntryCall call(self, true);
    try {
        if (call.open && self->IsParameterIndex(index))
            self->plugin->SetParameter(index, value);
    } catch (...) {
    }
}

}  // namespace HALCYR
