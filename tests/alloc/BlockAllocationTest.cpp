// The block path allocates nothing in steady state: the framework's event queue keeps its
// storage, and neither the effects' and the synthesizer's Process nor the synthesizer's notes
// reach the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "PluginWrapper.h"
#include "SpindraPlugin.h"
#include "TorvoCrusherPlugin.h"
#include "TorvoGateEffect.h"
#include "TorvoTriggerEffect.h"

namespace {
// Counts heap requests so the tests can prove that blocks make none. The replaced operators new
// below pass through Allocate, which adds here only while the calling thread's flag is set. Each
// test warms its plug-in up, zeroes this count, sets the flag, runs its blocks, clears the flag
// and only then checks for 0.
std::atomic<long> allocations{0};
// Only the thread that runs the blocks counts: the framework's GUI thread, started with the
// first instance, allocates as it likes meanwhile.
thread_local bool counting = false;

void* Allocate(std::size_t size)
{
    // Relaxed order is enough: the thread that adds is also the one that resets and reads the
    // count.
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Callers of this form expect null on failure; an exception leaving a noexcept function would end
// the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Memory from the operators above comes from malloc, so each matching delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Static because the host callback returns its address, which must stay valid after the call.
VstTimeInfo timeInfo{};
double hostTempo = 133.0;

// Answers the time query and returns 0 for other opcodes. The tempo is copied on every query, so a
// changed hostTempo reaches the plug-in when it next asks.
intptr_t VSTCALLBACK AudioMaster(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == audioMasterGetTime) {
        timeInfo.tempo = hostTempo;
        return reinterpret_cast<intptr_t>(&timeInfo);
    }
    return 0;
}

// A VstEvents block with its pointer array, built once so that passing it during the count
// allocates nothing. The pointers refer to elements of midi, which must not grow afterwards; a
// copy's list would still point into the original.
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
            // Spreads the events evenly over 512 frames: 8 events fall at 0, 64, ... 448, and 64
            // events at 0, 8, ... 504.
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
            // The longest list goes first, so storage that grows with the number of events reaches
            // its full size before counting starts.
            effect->dispatcher(effect, effProcessEvents, 0, 0, events->List(), 0.0f);
            effect->processReplacing(effect, ins, outs, 512);
        }
        effect->setParameter(effect, 0, 0.5f);
        allocations = 0;
        counting = true;
        for (int block = 0; block < 300; ++block) {
            // Cycles through no events, 8 and 64, so the list both grows and shrinks between
            // blocks.
            EventList* events = block % 3 == 0 ? &none : block % 3 == 1 ? &eight : &many;
            effect->dispatcher(effect, effProcessEvents, 0, 0, events->List(), 0.0f);
            effect->processReplacing(effect, ins, outs, 512);
            effect->process(effect, ins, outs, 64);
        }
        // Cleared before the check and the close, whose own allocations are not under test.
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << row.name;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

// Hand-made lists of MIDI events for one block.
struct MidiList {
    void Add(int offset, uint8_t status, uint8_t d1, uint8_t d2)
    {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = offset;
        e.midiData[0] = char(status);
        e.midiData[1] = char(d1);
        e.midiData[2] = char(d2);
        midi.push_back(e);
    }
    // Rebuilds the pointers on each call, since Add may move the events. The result holds until
    // the next Add or List.
    VstEvents* List()
    {
        bytes.assign(sizeof(VstEvents) + sizeof(VstEvent*) * midi.size(), 0);
        auto* list = reinterpret_cast<VstEvents*>(bytes.data());
        list->numEvents = int32_t(midi.size());
        for (size_t i = 0; i < midi.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        return list;
    }
    std::vector<VstMidiEvent> midi;
    std::vector<char> bytes;
};

// Nothing on the synthesizer's block path allocates: rendering, note-ons (chords, keys pressed
// again, more notes than voices), note-offs, mono retriggers, bends, parameter and tempo changes.
TEST(BlockAllocation, SynthRendersPlaysAndReleasesWithoutAllocating)
{
    HALCYR::RegisterPluginFactory(&CreateSpindraPlugin);
    AEffect* effect = VSTPluginMain(&AudioMaster);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->setParameter(effect, kParamLfo1Clock, 0.3f);
    effect->setParameter(effect, kParamLfo1ToPitch, 0.7f);
    effect->setParameter(effect, kParamOsc2Vol, 0.5f);
    effect->setParameter(effect, kParamOsc2Shape, 0.5f);
    effect->setParameter(effect, kParamOsc1Shape, 0.1f);
    // Prepared outside the count: building a list allocates in the test, not in the plug-in.
    // 18 keys, two more than there are voices; two of them pressed again while held.
    MidiList notes, again, bends, offs, none;
    // Keys 40, 43, ... 91 at frames 0, 20, ... 340.
    for (int n = 0; n < 18; ++n)
        notes.Add(n * 20, 0x90, uint8_t(40 + 3 * n), 100);
    again.Add(5, 0x90, 40, 90);
    again.Add(300, 0x90, 52, 90);
    // Both data bytes stay within 7 bits: the last bend has 91 and 112, which is 112 * 128 + 91 =
    // 14427 of 16383.
    for (int i = 0; i < 8; ++i)
        bends.Add(i * 60, 0xE0, uint8_t(i * 13), uint8_t(i * 16));
    // Odd entries are note-ons with velocity 0, which MIDI defines as note-offs, so both forms are
    // exercised.
    for (int n = 0; n < 18; ++n)
        offs.Add(n * 25, n % 2 == 0 ? 0x80 : 0x90, uint8_t(40 + 3 * n), 0);
    VstEvents* noteList = notes.List();
    VstEvents* againList = again.List();
    VstEvents* bendList = bends.List();
    VstEvents* offList = offs.List();
    VstEvents* noneList = none.List();
    std::vector<float> in0(512, 0.0f), in1(512, 0.0f), out0(512), out1(512);
    float* ins[2] = {in0.data(), in1.data()};
    float* outs[2] = {out0.data(), out1.data()};
    // Only an empty block runs before the count, so even the first note-ons must not allocate.
    effect->dispatcher(effect, effProcessEvents, 0, 0, noneList, 0.0f);
    effect->processReplacing(effect, ins, outs, 512);

    allocations = 0;
    counting = true;
    for (int block = 0; block < 400; ++block) {
        // Block 100 is 20 into its cycle of 40: the keys pressed at blocks 80 and 90 are still
        // held, and their note-offs come at block 105.
        if (block == 100)
            effect->setParameter(effect, kParamMono, 1.0f);  // the note-offs then retrigger voice 0
        if (block == 150)
            hostTempo = 97.0;
        if (block == 200)
            effect->setParameter(effect, kParamDelayClock, 0.0f);
        if (block == 250)
            effect->setParameter(effect, kParamMono, 0.0f);
        VstEvents* events = noneList;
        switch (block % 40) {
        case 0: events = noteList; break;
        case 10: events = againList; break;
        case 25: events = offList; break;
        default: events = block % 2 == 0 ? bendList : noneList;
        }
        effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
        // The block length varies too. Block 40 has 37 frames, so of its note-ons only those at 0
        // and 20 lie inside it.
        effect->processReplacing(effect, ins, outs, block % 3 == 0 ? 512 : 37);
    }
    counting = false;
    // The tempo is shared by the tests in this program, so the starting value is put back.
    hostTempo = 133.0;
    EXPECT_EQ(allocations.load(), 0);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
