// The block path allocates nothing in steady state: the framework's event queue keeps its
// storage and the effects' Process never reach the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "PluginWrapper.h"
#include "TorvoCrusherPlugin.h"
#include "TorvoGateEffect.h"
#include "TorvoTriggerEffect.h"

namespace {
std::atomic<long> allocations{0};
// Only the thread that runs the blocks counts: the framework's GUI thread, started with the
// first instance, allocates as it likes meanwhile.
thread_local bool counting = false;

void* Allocate(std::size_t size)
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

VstTimeInfo timeInfo{};

intptr_t VSTCALLBACK AudioMaster(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == audioMasterGetTime) {
        timeInfo.tempo = 133.0;
        return reinterpret_cast<intptr_t>(&timeInfo);
    }
    return 0;
}

struct EventList {
    explicit EventList(int count) : midi(size_t(count)), bytes(sizeof(VstEvents) + sizeof(VstEvent*) * size_t(count))
    {
        auto* list = reinterpret_cast<VstEvents*>(bytes.data());
        list->numEvents = count;
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& e = midi[size_t(i)];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = (i * 512) / std::max(count, 1);
            e.midiData[0] = char(i % 2 == 0 ? 0x90 : 0x80);
            e.midiData[1] = char(40 + i % 40);
            e.midiData[2] = 100;
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
    }
    VstEvents* List() { return reinterpret_cast<VstEvents*>(bytes.data()); }
    std::vector<VstMidiEvent> midi;
    std::vector<char> bytes;
};

TEST(BlockAllocation, SteadyStateBlocksAllocateNothing)
{
    struct Row {
        const char* name;
        HALCYR::PluginFactory factory;
    };
    const Row rows[] = {{"TorvoCrusher", &CreateTorvoCrusher}, {"TorvoTrigger", &CreateTorvoTrigger},
                        {"TorvoGate", &CreateTorvoGate}};
    EventList none(0), eight(8), many(64);
    std::vector<float> in0(512, 0.25f), in1(512, -0.25f), out0(512), out1(512);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (const Row& row : rows) {
        HALCYR::RegisterPluginFactory(row.factory);
        AEffect* effect = VSTPluginMain(&AudioMaster);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        // The first blocks may set things up (the tempo, the coefficients).
        for (EventList* events : {&many, &eight, &none}) {
            effect->dispatcher(effect, effProcessEvents, 0, 0, events->List(), 0.0f);
            effect->processReplacing(effect, ins, outs, 512);
        }
        effect->setParameter(effect, 0, 0.5f);
        allocations = 0;
        counting = true;
        for (int block = 0; block < 300; ++block) {
            EventList* events = block % 3 == 0 ? &none : block % 3 == 1 ? &eight : &many;
            effect->dispatcher(effect, effProcessEvents, 0, 0, events->List(), 0.0f);
            effect->processReplacing(effect, ins, outs, 512);
            effect->process(effect, ins, outs, 64);
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << row.name;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

}  // namespace
