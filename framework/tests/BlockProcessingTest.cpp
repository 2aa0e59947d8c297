// Block processing: the tempo request, the split of a block at the offsets of its MIDI
// events, and the decoding of each event into a plug-in call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RecordingPlugin.h"

using namespace testing_support;

namespace {

// Drives one plug-in instance through its AEffect entries as a host would and compares the calls
// the plug-in recorded with an expected list. A test hands over events with Queue, processes a
// block with Run, then reads the log with Calls or Tempi. The instance's event queue and the
// plug-in's call log carry over from one step to the next. Both readers empty the whole log,
// though each returns only its own share of it, so a test has to read before it goes on and can't
// ask both about the same block.
struct Event {
    int32_t offset;
    uint8_t b0, b1, b2;
};

class Blocks : public ::testing::Test {
protected:
    void SetUp() override { FakeHost::current = &host; }
    void TearDown() override { FakeHost::current = nullptr; }

    // Sends the events in one effProcessEvents call. A non-zero otherType replaces the type of the
    // first event only; the others stay MIDI events.
    void Queue(const std::vector<Event>& events, int32_t otherType = 0)
    {
        // The events live only until Queue returns, while the block that plays them comes later in
        // Run. The instance must therefore copy what it needs during the dispatch. The vector gets
        // its full size here because the list below keeps pointers into it.
        std::vector<VstMidiEvent> store(events.size());
        std::vector<VstEvent*> list(events.size() + 2, nullptr);
        for (size_t i = 0; i < events.size(); ++i) {
            store[i] = VstMidiEvent{};
            store[i].type = otherType != 0 && i == 0 ? otherType : kVstMidiType;
            store[i].byteSize = sizeof(VstMidiEvent);
            store[i].deltaFrames = events[i].offset;
            store[i].midiData[0] = char(events[i].b0);
            store[i].midiData[1] = char(events[i].b1);
            store[i].midiData[2] = char(events[i].b2);
            list[i] = reinterpret_cast<VstEvent*>(&store[i]);
        }
        // VstEvents ends in a pointer array that is indexed by the number of events, not by its
        // declared length. The buffer therefore holds the struct plus one pointer per event, which
        // also leaves a valid header when there are no events.
        std::vector<char> bytes(sizeof(VstEvents) + sizeof(VstEvent*) * events.size(), 0);
        auto* header = reinterpret_cast<VstEvents*>(bytes.data());
        header->numEvents = int32_t(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            header->events[i] = list[i];
        EXPECT_EQ(instance.Dispatch(effProcessEvents, 0, 0, header), 1);
    }

    // Inputs are filled with 1 and outputs with 9, so an output sample that the block didn't write
    // still reads 9.
    void Run(int frames, bool replacing = true)
    {
        // At least one sample is allocated so that the channel pointers are valid for 0 or -1
        // frames; the instance still gets the original count.
        const size_t n = size_t(std::max(frames, 1));
        in.assign(2, std::vector<float>(n, 1.0f));
        out.assign(2, std::vector<float>(n, 9.0f));
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        AEffect* e = instance.effect;
        (replacing ? e->processReplacing : e->process)(e, ins, outs, frames);
    }

    // The calls after the tempo handshake of the first block.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        // A match at position 0 is a prefix test. It drops the SetTempo calls of every block, so
        // the expected lists need not mention tempo.
        for (const std::string& c : instance.plugin->calls)
            if (c.rfind("SetTempo", 0) != 0)
                calls.push_back(c);
        instance.plugin->calls.clear();
        return calls;
    }

    // The instance is built with the fixture, before SetUp sets FakeHost::current, and destroyed
    // after TearDown has cleared it. The host is declared first so that it outlives the instance.
    FakeHost host;
    Instance instance;
    std::vector<std::vector<float>> in, out;
};

TEST_F(Blocks, SplitsAtEventOffsets)
{
    using V = std::vector<std::string>;
    struct Row {
        const char* what;
        int frames;
        std::vector<Event> events;
        V expected;
    };
    // Audio runs up to an event's offset, then the event is delivered: offsets 0 and 100 in 256
    // frames give pieces of 100 and 156, with no empty piece at 0. An offset already passed, such
    // as 50 after 100, is delivered at the current position. For decoding, 0x15 has type bits 1
    // and channel 5 and so counts as a note-on, and 0xBC masked to 7 bits is 60.
    const Row rows[] = {
        {"no events: one call", 256, {}, V{"Process 256"}},
        {"note-on at 0, note-off at 100", 256, {{0, 0x90, 60, 100}, {100, 0x80, 60, 64}},
         V{"NoteOn 0 60 100", "Process 100", "NoteOff 0 60 64", "Process 156"}},
        {"two events at one offset, in queue order", 256, {{64, 0x90, 60, 100}, {64, 0x91, 62, 90}},
         V{"Process 64", "NoteOn 0 60 100", "NoteOn 1 62 90", "Process 192"}},
        {"decreasing offsets are not sorted", 256, {{100, 0x90, 60, 100}, {50, 0x80, 60, 0}},
         V{"Process 100", "NoteOn 0 60 100", "NoteOff 0 60 0", "Process 156"}},
        {"offset beyond the block after the audio, the rest dropped", 256, {{300, 0x90, 60, 100}, {310, 0x80, 60, 0}},
         V{"Process 256", "NoteOn 0 60 100"}},
        {"offset at the block's end", 256, {{256, 0x90, 61, 1}}, V{"Process 256", "NoteOn 0 61 1"}},
        {"negative offset at once", 64, {{-5, 0x90, 60, 1}}, V{"NoteOn 0 60 1", "Process 64"}},
        {"note-on velocity 0 is a note-off", 16, {{0, 0x93, 0x3C, 0x00}}, V{"NoteOff 3 60 0", "Process 16"}},
        {"status without bit 7 still decodes", 16, {{0, 0x15, 0x3C, 0x20}}, V{"NoteOn 5 60 32", "Process 16"}},
        {"data bytes are masked to 7 bits", 16, {{0, 0x90, 0xBC, 0xFF}}, V{"NoteOn 0 60 127", "Process 16"}},
        {"control change, program change, aftertouch and system calls nothing", 16,
         {{0, 0xB0, 0x07, 0x64}, {0, 0xC0, 1, 0}, {0, 0xA0, 60, 1}, {0, 0xD0, 1, 0}, {0, 0xF8, 0, 0}},
         V{"Process 16"}},
        {"one frame", 1, {{0, 0x90, 60, 1}}, V{"NoteOn 0 60 1", "Process 1"}},
        {"large host blocks", 8192, {{4096, 0x90, 60, 1}}, V{"Process 4096", "NoteOn 0 60 1", "Process 4096"}},
    };
    // All rows share one instance, so an event left over from one row would show up in the next.
    for (const Row& row : rows) {
        Queue(row.events);
        Run(row.frames);
        EXPECT_EQ(Calls(), row.expected) << row.what;
        // The queue is empty after every block.
        Run(row.frames);
        EXPECT_EQ(Calls(), V{"Process " + std::to_string(row.frames)}) << row.what;
    }
}

TEST_F(Blocks, ZeroOrNegativeFramesCallNothingAndEmptyTheQueue)
{
    for (int frames : {0, -1}) {
        // Even the event at offset 0 is lost when no frames are processed; the block of 8 that
        // follows must play neither of the two.
        Queue({{0, 0x90, 60, 100}, {3, 0x80, 60, 0}});
        Run(frames);
        EXPECT_TRUE(Calls().empty());
        Run(8);
        EXPECT_EQ(Calls(), std::vector<std::string>{"Process 8"});
    }
}

TEST_F(Blocks, EventsOfSeveralCallsAccumulateAndSysExIsSkipped)
{
    Queue({{1, 0x90, 60, 100}});
    Queue({{2, 0x90, 61, 100}, {3, 0x90, 62, 100}}, kVstSysExType);  // the first of these is SysEx
    Run(8);
    // The pieces are 1, 3 - 1 = 2 and 8 - 3 = 5 frames. The skipped event at offset 2 does not
    // split the audio either.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Process 1", "NoteOn 0 60 100", "Process 2", "NoteOn 0 62 100",
                                                 "Process 5"}));
}

TEST_F(Blocks, PitchBendValues)
{
    struct Row {
        uint8_t d1, d2;
        float expected;
    };
    // The value is ((d2 << 7 | d1) - 8192) / 8192. For 0x7F, 0x3F this is (8191 - 8192) / 8192,
    // one step below the centre; the highest value stays one step short of 1.
    const Row rows[] = {{0x7F, 0x7F, 8191.0f / 8192.0f}, {0x00, 0x00, -1.0f}, {0x00, 0x40, 0.0f},
                        {0x01, 0x40, 1.0f / 8192.0f}, {0x7F, 0x3F, -1.0f / 8192.0f}};
    for (const Row& row : rows) {
        Queue({{0, 0xE2, row.d1, row.d2}});
        Run(4);
        ASSERT_EQ(instance.plugin->pitchBends.size(), 1u);
        const float v = instance.plugin->pitchBends[0];
        // Exact comparison is valid because dividing by 8192, a power of two, loses no bits in a
        // float.
        EXPECT_EQ(v, row.expected);
        // A receiver can recover the 14-bit value exactly.
        EXPECT_EQ(int((v + 1.0f) * 8192.0f), (row.d2 << 7) | row.d1);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"PitchBend 2", "Process 4"}));
        // Calls empties only the call log. The bend values are kept apart and must be cleared here
        // for the size check of 1 to hold in the next row.
        instance.plugin->pitchBends.clear();
    }
}

// The process entry must replace as well: if it added its result of 2 to the outputs, they would
// read 11.
TEST_F(Blocks, BothEntriesReplaceTheOutputs)
{
    for (bool replacing : {true, false}) {
        Run(32, replacing);
        for (const auto& channel : out)
            for (float v : channel)
                EXPECT_EQ(v, 2.0f);
        Calls();
    }
}

TEST_F(Blocks, AsksForTheTempoEveryBlock)
{
    Run(16);
    Run(16);
    const auto requests = host.CallsOf(audioMasterGetTime);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].index, 0);
    EXPECT_EQ(requests[0].value, kVstTempoValid);
}

// The counterpart of Calls: returns only the tempo calls, but empties the log of everything else
// too.
std::vector<std::string> Tempi(RecordingPlugin* plugin)
{
    std::vector<std::string> tempi;
    for (const std::string& c : plugin->calls)
        if (c.rfind("SetTempo", 0) == 0)
            tempi.push_back(c);
    plugin->calls.clear();
    return tempi;
}

TEST_F(Blocks, TempoPassedOnTheFirstBlockAndOnEachChange)
{
    using V = std::vector<std::string>;
    host.tempo = 120.0;
    Run(16);
    Run(16);
    EXPECT_EQ(Tempi(instance.plugin), V{"SetTempo 120"});
    host.tempo = 128.0;
    Run(16);
    Run(16);
    EXPECT_EQ(Tempi(instance.plugin), V{"SetTempo 128"});
    // NaN is unequal to every number, so a bare comparison would take it for a change. It must be
    // neither passed on nor remembered: had it replaced the stored 128, the return to 128 below
    // would be sent again.
    host.tempo = std::numeric_limits<double>::quiet_NaN();
    Run(16);
    EXPECT_TRUE(Tempi(instance.plugin).empty());
    host.tempo = 128.0;
    Run(16);
    EXPECT_TRUE(Tempi(instance.plugin).empty());
    host.tempo = 0.0;  // passed on: what a plug-in makes of it is its own business
    Run(16);
    EXPECT_EQ(Tempi(instance.plugin), V{"SetTempo 0"});
}

TEST_F(Blocks, NoTimeInfoMeans145Once)
{
    // Without time info the tempo falls back to 145, which then counts as the current tempo, so
    // five blocks pass it on once.
    host.answerTime = false;
    for (int i = 0; i < 5; ++i)
        Run(16);
    EXPECT_EQ(Tempi(instance.plugin), std::vector<std::string>{"SetTempo 145"});
}

TEST_F(Blocks, NaNOnTheFirstBlockIsNotPassed)
{
    // The fallback of 145 belongs to missing time info, not to an unusable tempo: here the plug-in
    // gets no tempo until a real one arrives.
    host.tempo = std::numeric_limits<double>::quiet_NaN();
    Run(16);
    EXPECT_TRUE(Tempi(instance.plugin).empty());
    host.tempo = 90.0;
    Run(16);
    EXPECT_EQ(Tempi(instance.plugin), std::vector<std::string>{"SetTempo 90"});
}

}  // namespace
