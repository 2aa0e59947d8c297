/*
 * Drives a plug-in through its AEffect record: requests go out through Dispatch or the record's
 * function pointers, and the plug-in's own requests come back through AudioMaster, which finds the
 * owning instance and passes them to HandleAudioMaster. Load or FromEntryPoint comes first, since
 * both run Start, which stores the record and switches processing on. Render cuts audio into
 * blocks for ProcessBlock, which advances the position that time requests report. What the plug-in
 * reports is recorded under recordLock, and the accessors read it under the same lock. After Close
 * the record pointer is null, and requests become no-ops or empty answers.
 */
#include "HeadlessHost.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "PluginLibrary.h"

namespace torvohost {

namespace {
// The instance being created: a plug-in may call audioMaster from inside VSTPluginMain,
// before the host knows its AEffect record.
thread_local LoadedPlugin* creating = nullptr;

// The fourth byte stays 0 from the value initialisation; ProcessBlock copies all four bytes to the
// plug-in.
MidiEvent MakeEvent(int32_t offset, uint8_t status, uint8_t d1, uint8_t d2)
{
    MidiEvent e{};
    e.offset = offset;
    e.bytes[0] = status;
    e.bytes[1] = d1;
    e.bytes[2] = d2;
    return e;
}
}  // namespace

// Channels count from 0: channel 2, note 60, velocity 100 gives the bytes 0x92, 60, 100. The masks
// wrap values out of range, so channel 16 becomes 0 and cannot spill into the status bits.
MidiEvent NoteOn(int32_t offset, int channel, int note, int velocity)
{
    return MakeEvent(offset, uint8_t(0x90 | (channel & 15)), uint8_t(note & 127), uint8_t(velocity & 127));
}

MidiEvent NoteOff(int32_t offset, int channel, int note, int velocity)
{
    return MakeEvent(offset, uint8_t(0x80 | (channel & 15)), uint8_t(note & 127), uint8_t(velocity & 127));
}

// The 14-bit value travels as two 7-bit halves, low half first: the centre, 8192, gives 0 and 64,
// and the maximum, 16383, gives 127 and 127.
MidiEvent PitchBend(int32_t offset, int channel, int value14)
{
    return MakeEvent(offset, uint8_t(0xE0 | (channel & 15)), uint8_t(value14 & 127), uint8_t((value14 >> 7) & 127));
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::Load(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return std::unique_ptr<LoadedPlugin>();
    };
    std::string why;
    void* library = OpenPluginLibrary(path, &why);
    if (library == nullptr)
        return fail(std::string("cannot load ") + path + ": " + why);
    auto entry = reinterpret_cast<EntryPoint>(FindEntryPoint(library, "VSTPluginMain"));
    if (entry == nullptr) {
        // No instance owns the library yet, so this path has to close it by hand.
        ClosePluginLibrary(library);
        return fail(path + " exports no VSTPluginMain");
    }
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    // The instance takes ownership before Start runs, so if Start fails its destructor unloads the
    // library.
    plugin->library = library;
    if (!plugin->Start(entry))
        return fail(path + ": VSTPluginMain returned no effect record");
    return plugin;
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::FromEntryPoint(EntryPoint entry, std::string* error)
{
    // The library member stays null here, which makes the destructor skip the unloading.
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    if (entry == nullptr || !plugin->Start(entry)) {
        if (error != nullptr)
            *error = "VSTPluginMain returned no effect record";
        return std::unique_ptr<LoadedPlugin>();
    }
    return plugin;
}

bool LoadedPlugin::Start(EntryPoint entry)
{
    // AudioMaster falls back on this pointer while the entry point runs. It is cleared right
    // after, so that a later call without a record is not credited to this instance.
    creating = this;
    AEffect* effect = entry(&AudioMaster);
    creating = nullptr;
    // The member is still null on this path, so the destructor's Close sends nothing to a record
    // that was refused.
    if (effect == nullptr || effect->magic != kEffectMagic)
        return false;
    // Both pointers have to be in place before effOpen: the plug-in may call back while it opens,
    // and AudioMaster finds the instance through resvd1, while Dispatch drops requests as long as
    // the member is null.
    effect->resvd1 = reinterpret_cast<intptr_t>(this);
    this->effect = effect;
    Dispatch(effOpen);
    // Rate and block size are announced before effMainsChanged turns processing on, so the plug-in
    // knows them when it starts.
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effMainsChanged, 0, 1);
    return true;
}

LoadedPlugin::~LoadedPlugin()
{
    // effClose runs code inside the library, so it must come before the unloading.
    Close();
    if (library != nullptr)
        ClosePluginLibrary(library);
}

void LoadedPlugin::Close()
{
    if (effect == nullptr)
        return;
    Dispatch(effMainsChanged, 0, 0);
    // The member is cleared before effClose goes out, so a second or nested Close returns early
    // and the plug-in is closed once. The dispatcher is called directly because Dispatch would now
    // return 0.
    AEffect* closing = effect;
    effect = nullptr;
    closing->dispatcher(closing, effClose, 0, 0, nullptr, 0.0f);
}

intptr_t LoadedPlugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (effect == nullptr)
        return 0;
    // A raw effClose takes the route through Close too; otherwise the member would keep pointing
    // at a closed record and the destructor would close it again.
    if (opcode == effClose) {
        Close();
        return 1;
    }
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void LoadedPlugin::SetSampleRate(float rate)
{
    // Kept even when the plug-in is closed, as SampleRate and the time record read it from here.
    sampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

intptr_t VSTCALLBACK LoadedPlugin::AudioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                               void* ptr, float opt)
{
    // The static callback has no instance of its own: resvd1 names it once Start has filled that
    // in, and before that the thread's pending creation does.
    LoadedPlugin* self = nullptr;
    if (effect != nullptr && effect->resvd1 != 0)
        self = reinterpret_cast<LoadedPlugin*>(effect->resvd1);
    else
        self = creating;
    // Without an instance there is no hostVersion to consult, so the version request gets a fixed
    // 2400 and others get 0.
    if (self == nullptr)
        return opcode == audioMasterVersion ? 2400 : 0;
    return self->HandleAudioMaster(opcode, index, value, ptr, opt);
}

intptr_t LoadedPlugin::HandleAudioMaster(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode) {
    case audioMasterAutomate: {
        std::lock_guard<std::mutex> hold(recordLock);
        automateCalls.push_back({index, opt});
        return 0;
    }
    case audioMasterVersion:
        return hostVersion;
    case audioMasterWantMidi: {
        std::lock_guard<std::mutex> hold(recordLock);
        wantsMidi = value != 0;
        return 1;
    }
    case audioMasterGetTime: {
        {
            // Counted before the tempo check, so requests answered with 0 show up in TimeRequests
            // as well. The inner scope releases the lock before the record is filled.
            std::lock_guard<std::mutex> hold(recordLock);
            ++timeRequests;
        }
        if (!hostTempo)
            return 0;
        // The plug-in receives a pointer to this member, so the record outlives the call; the next
        // time request overwrites it.
        timeInfo = VstTimeInfo{};
        timeInfo.samplePos = samplePosition;
        timeInfo.sampleRate = sampleRate;
        timeInfo.tempo = *hostTempo;
        timeInfo.timeSigNumerator = 4;
        timeInfo.timeSigDenominator = 4;
        timeInfo.flags = kVstTempoValid | kVstTransportPlaying;
        return reinterpret_cast<intptr_t>(&timeInfo);
    }
    case audioMasterProcessEvents: {
        const auto* events = static_cast<const VstEvents*>(ptr);
        if (events == nullptr)
            return 0;
        std::lock_guard<std::mutex> hold(recordLock);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = events->events[i];
            // Only MIDI events have the VstMidiEvent layout that the cast below relies on.
            if (e == nullptr || e->type != kVstMidiType)
                continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
            SentMidi sent{};
            sent.deltaFrames = midi->deltaFrames;
            std::memcpy(sent.bytes, midi->midiData, 4);
            sentMidi.push_back(sent);
        }
        return 1;
    }
    default:
        return 0;
    }
}

void LoadedPlugin::ProcessBlock(float** inputs, float** outputs, int frames, const std::vector<MidiEvent>& events)
{
    if (effect == nullptr)
        return;
    if (!events.empty()) {
        // Sized in one go before any address is taken, since growing the vector later would leave
        // the list with dangling pointers. Both stores are members, so the events also stay valid
        // during processReplacing.
        eventStore.assign(events.size(), VstMidiEvent{});
        for (size_t i = 0; i < events.size(); ++i) {
            VstMidiEvent& e = eventStore[i];
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = events[i].offset;
            std::memcpy(e.midiData, events[i].bytes, 4);
        }
        // The list is a header followed by one pointer per event, with room for at least two. With
        // 8-byte pointers, 5 events need 40 bytes after the header and a single event still gets
        // 16.
        const size_t bytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max<size_t>(2, events.size());
        eventListStore.assign(bytes, 0);
        auto* list = reinterpret_cast<VstEvents*>(eventListStore.data());
        list->numEvents = static_cast<int32_t>(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(&eventStore[i]);
        // Events go out before the audio call because their offsets refer to the block about to be
        // processed.
        Dispatch(effProcessEvents, 0, 0, list);
    }
    effect->processReplacing(effect, inputs, outputs, frames);
    // Advanced after the call, so a time request made during the block reports the block's first
    // frame.
    samplePosition += frames;
}

std::vector<std::vector<float>> LoadedPlugin::Render(const std::vector<std::vector<float>>& input, int blockSize,
                                                     const std::vector<MidiEvent>& events)
{
    const size_t total = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> in = input;
    // Missing channels are filled with silence and extra ones dropped, as two pointers are passed
    // per block. The length comes from the first channel, so a second one must be as long.
    in.resize(2, std::vector<float>(total, 0.0f));
    std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));
    // A block size of zero or less would keep the loop from advancing.
    blockSize = std::max(1, blockSize);
    std::vector<MidiEvent> blockEvents;
    for (size_t start = 0; start < total; start += size_t(blockSize)) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const int frames = int(std::min<size_t>(size_t(blockSize), total - start));
        blockEvents.clear();
        for (const MidiEvent& e : events) {
            // With those blocks, an event at frame 600 goes into the second one at offset 88.
            // Events before frame 0 or past the end fall into no block and are not sent.
            if (e.offset >= int64_t(start) && e.offset < int64_t(start) + frames) {
                MidiEvent local = e;
                local.offset = int32_t(e.offset - int64_t(start));
                blockEvents.push_back(local);
            }
        }
        float* ins[2] = {in[0].data() + start, in[1].data() + start};
        float* outs[2] = {out[0].data() + start, out[1].data() + start};
        ProcessBlock(ins, outs, frames, blockEvents);
    }
    return out;
}

std::string LoadedPlugin::TextRequest(int32_t opcode, int32_t index)
{
    // Hosts hand small fixed buffers; a generous one shows whether the plug-in stays in 16.
    char buffer[256];
    // A plug-in that ignores the request leaves the zeros, which read as an empty string.
    std::memset(buffer, 0, sizeof(buffer));
    Dispatch(opcode, index, 0, buffer);
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

std::string LoadedPlugin::EffectName() { return TextRequest(effGetEffectName, 0); }
std::string LoadedPlugin::VendorString() { return TextRequest(effGetVendorString, 0); }
std::string LoadedPlugin::ProductString() { return TextRequest(effGetProductString, 0); }
std::string LoadedPlugin::ParameterName(int index) { return TextRequest(effGetParamName, index); }
std::string LoadedPlugin::ParameterDisplay(int index) { return TextRequest(effGetParamDisplay, index); }
std::string LoadedPlugin::ParameterLabel(int index) { return TextRequest(effGetParamLabel, index); }

float LoadedPlugin::GetParameter(int index) { return effect ? effect->getParameter(effect, index) : 0.0f; }

void LoadedPlugin::SetParameter(int index, float value)
{
    if (effect != nullptr)
        effect->setParameter(effect, index, value);
}

std::vector<uint8_t> LoadedPlugin::GetChunk()
{
    // The plug-in stores the address of its own data here and returns the size; the bytes are
    // copied out so the caller does not depend on that memory.
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t LoadedPlugin::SetChunk(const std::vector<uint8_t>& bytes)
{
    // A copy, as hosts hand the plug-in their own buffer and free it afterwards.
    std::vector<uint8_t> copy = bytes;
    // An empty chunk is sent as a null pointer with size 0.
    return Dispatch(effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.empty() ? nullptr : copy.data());
}

std::string LoadedPlugin::Identity()
{
    std::ostringstream out;
    if (effect == nullptr)
        return "closed\n";
    char id[5] = {0, 0, 0, 0, 0};
    // The bytes are shown in memory order, so on a little-endian machine an id of 0x41424344
    // prints as 44 43 42 41.
    std::memcpy(id, &effect->uniqueID, 4);
    char idHex[16];
    // The casts to uint8_t stop a signed char from being sign-extended: 0xE9 would otherwise print
    // as FFFFFFE9.
    std::snprintf(idHex, sizeof(idHex), "%02X %02X %02X %02X", uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]),
                  uint8_t(id[3]));
    out << "name: " << EffectName() << "\n";
    out << "vendor: " << VendorString() << "\n";
    out << "product: " << ProductString() << "\n";
    out << "unique id: " << idHex << "\n";
    out << "flags: 0x" << std::hex << effect->flags << std::dec;
    if (effect->flags & effFlagsHasEditor)
        out << " editor";
    if (effect->flags & effFlagsCanReplacing)
        out << " replacing";
    if (effect->flags & effFlagsProgramChunks)
        out << " chunks";
    if (effect->flags & effFlagsIsSynth)
        out << " synth";
    out << "\n";
    out << "inputs: " << effect->numInputs << ", outputs: " << effect->numOutputs
        << ", programs: " << effect->numPrograms << "\n";
    out << "parameters: " << effect->numParams << "\n";
    for (int i = 0; i < effect->numParams; ++i) {
        std::string display = ParameterDisplay(i);
        // Line breaks inside a display text would split the parameter's line in the listing.
        display.erase(std::remove(display.begin(), display.end(), '\n'), display.end());
        out << "  " << i << " " << ParameterName(i) << " = " << display << " [" << ParameterLabel(i) << "] ("
            << GetParameter(i) << ")\n";
    }
    return out.str();
}

// Returns a copy made under the lock, so the caller can walk it while the plug-in goes on
// reporting.
std::vector<AutomateCall> LoadedPlugin::AutomateCalls() const
{
    std::lock_guard<std::mutex> hold(recordLock);
    return automateCalls;
}

std::vector<SentMidi> LoadedPlugin::SentMidiEvents() const
{
    std::lock_guard<std::mutex> hold(recordLock);
    return sentMidi;
}

// wantsMidi is kept, as it holds the plug-in's latest request and not a log.
void LoadedPlugin::ClearRecords()
{
    std::lock_guard<std::mutex> hold(recordLock);
    automateCalls.clear();
    sentMidi.clear();
    timeRequests = 0;
}

int LoadedPlugin::TimeRequests() const
{
    std::lock_guard<std::mutex> hold(recordLock);
    return timeRequests;
}

bool LoadedPlugin::WantsMidi() const
{
    std::lock_guard<std::mutex> hold(recordLock);
    return wantsMidi;
}

}  // namespace torvohost
