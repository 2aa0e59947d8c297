/*
 * Stands in for both sides of the framework: a plug-in that logs the calls it gets and a host
 * callback that logs what the framework asks. An Instance stores its configuration in a global,
 * then enters through VSTPluginMain, whose factory call builds the plug-in from that global and
 * leaves a pointer to it in another. The host callback has no object of its own to work on, so it
 * finds the test's host through a static pointer, which the test must set first. The globals have
 * no lock, so instances are to be created one at a time.
 */
#include "RecordingPlugin.h"

#include <cstring>
#include <sstream>
#include <new>
#include <stdexcept>

namespace testing_support {

RecordingConfig nextConfig;
RecordingPlugin* lastPlugin = nullptr;
FakeHost* FakeHost::current = nullptr;

HALCYR::IPlugin* CreateRecordingPlugin(HALCYR::IHost* host)
{
    // If the constructor throws, the assignment below is not reached and lastPlugin keeps its
    // earlier value.
    auto* plugin = new RecordingPlugin(host, nextConfig);
    lastPlugin = plugin;
    return plugin;
}

RecordingPlugin::RecordingPlugin(HALCYR::IHost* h, const RecordingConfig& c) : host(h), config(c)
{
    if (config.throwInConstructor)
        throw std::runtime_error("constructor failed");
    values = config.initialValues;
    // Makes the list match the parameter count: {0.5} with three parameters becomes {0.5, 0, 0},
    // surplus values are cut, and a negative count gives an empty list.
    values.resize(size_t(std::max(0, config.numParameters)), 0.0f);
}

RecordingPlugin::~RecordingPlugin()
{
    // Runs first, while the members and lastPlugin are still intact for the callback to look at.
    if (onDestroy)
        onDestroy();
    // With two instances alive, closing the older one must not clear the pointer to the newer.
    if (lastPlugin == this)
        lastPlugin = nullptr;
}

void RecordingPlugin::SetSampleRate(float rate)
{
    // A stream prints 44100 as "44100", where std::to_string would give "44100.000000".
    std::ostringstream s;
    s << "SetSampleRate " << rate;
    calls.push_back(s.str());
}

void RecordingPlugin::Process(float** inputs, float** outputs, int frames)
{
    // Throws before recording, so a failed call leaves no line in the log.
    if (config.throwInCalls)
        throw std::bad_alloc();
    calls.push_back("Process " + std::to_string(frames));
    for (int i = 0; i < frames; ++i) {
        outputs[0][i] = inputs[0][i] * 2.0f;
        outputs[1][i] = inputs[1][i] * 2.0f;
    }
}

void RecordingPlugin::SetTempo(float bpm)
{
    std::ostringstream s;
    s << "SetTempo " << bpm;
    calls.push_back(s.str());
}

void RecordingPlugin::NoteOn(int channel, int note, int velocity)
{
    calls.push_back("NoteOn " + std::to_string(channel) + " " + std::to_string(note) + " " + std::to_string(velocity));
}

void RecordingPlugin::NoteOff(int channel, int note, int velocity)
{
    calls.push_back("NoteOff " + std::to_string(channel) + " " + std::to_string(note) + " " + std::to_string(velocity));
}

void RecordingPlugin::PitchBend(int channel, float value)
{
    calls.push_back("PitchBend " + std::to_string(channel));
    pitchBends.push_back(value);
}

std::vector<uint8_t> RecordingPlugin::SaveState()
{
    calls.push_back("SaveState");
    return config.state;
}

void RecordingPlugin::LoadState(const std::vector<uint8_t>& chunk)
{
    if (config.throwInCalls)
        throw std::bad_alloc();
    calls.push_back("LoadState " + std::to_string(chunk.size()));
    loadedState = chunk;
}

void RecordingPlugin::GetEditorSize(int* width, int* height)
{
    *width = config.editorWidth;
    *height = config.editorHeight;
}

juce::Component* RecordingPlugin::CreateEditor()
{
    calls.push_back("CreateEditor");
    return config.makeEditor ? config.makeEditor() : nullptr;
}

void RecordingPlugin::GetUniqueId(char id[4]) { std::memcpy(id, config.uniqueId, 4); }

std::string RecordingPlugin::GetParameterName(int index)
{
    calls.push_back("GetParameterName " + std::to_string(index));
    // The cast turns a negative index into a huge one, so it gets the fallback "P" like an index
    // past the end.
    return size_t(index) < config.parameterNames.size() ? config.parameterNames[size_t(index)] : "P";
}

float RecordingPlugin::GetParameter(int index)
{
    if (config.throwInCalls)
        throw std::bad_alloc();
    calls.push_back("GetParameter " + std::to_string(index));
    // An index out of range throws std::out_of_range, after the call has been recorded.
    return values.at(size_t(index));
}

std::string RecordingPlugin::GetParameterDisplay(int index)
{
    if (config.throwInCalls)
        throw std::bad_alloc();
    calls.push_back("GetParameterDisplay " + std::to_string(index));
    return size_t(index) < config.parameterDisplays.size() ? config.parameterDisplays[size_t(index)] : "D";
}

void RecordingPlugin::SetParameter(int index, float value)
{
    if (config.throwInCalls)
        throw std::bad_alloc();
    calls.push_back("SetParameter " + std::to_string(index));
    values.at(size_t(index)) = value;
}

intptr_t VSTCALLBACK FakeHost::AudioMaster(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt)
{
    FakeHost* self = current;
    if (self == nullptr)
        return 0;
    Call call{opcode, index, value, opt, {}};
    if (opcode == audioMasterProcessEvents && ptr != nullptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        // Copies each event, because the log is read after the call while the list belongs to the
        // caller.
        for (int i = 0; i < events->numEvents; ++i)
            call.events.push_back(*reinterpret_cast<const VstMidiEvent*>(events->events[i]));
    }
    self->calls.push_back(call);
    if (opcode == audioMasterGetTime) {
        if (!self->answerTime)
            return 0;
        // The answer points into the host object, so it holds as long as the host does, and the
        // next time request overwrites it.
        self->timeInfo = VstTimeInfo{};
        self->timeInfo.tempo = self->tempo;
        self->timeInfo.flags = kVstTempoValid;
        return reinterpret_cast<intptr_t>(&self->timeInfo);
    }
    return opcode == audioMasterProcessEvents ? 7 : 0;
}

std::vector<FakeHost::Call> FakeHost::CallsOf(int32_t opcode) const
{
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.opcode == opcode)
            out.push_back(c);
    return out;
}

Instance::Instance(const RecordingConfig& config)
{
    // Factory and configuration must be in place before VSTPluginMain, which builds the plug-in
    // during the call.
    HALCYR::RegisterPluginFactory(&CreateRecordingPlugin);
    nextConfig = config;
    effect = VSTPluginMain(&FakeHost::AudioMaster);
    // After a failed creation lastPlugin may still name another instance's plug-in, so it is taken
    // only along with an effect.
    plugin = effect != nullptr ? lastPlugin : nullptr;
}

Instance::~Instance() { Close(); }

intptr_t Instance::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Instance::Close()
{
    if (effect != nullptr)
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    // Cleared so that a second Close, such as the destructor's, does not dispatch to a closed
    // effect.
    effect = nullptr;
    plugin = nullptr;
}

}  // namespace testing_support
