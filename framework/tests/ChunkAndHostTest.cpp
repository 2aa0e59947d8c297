// The generic parameter chunk, a plug-in's own chunk, and the two host services.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RecordingPlugin.h"

using namespace testing_support;

namespace {

// Saves and restores plug-in state through effGetChunk and effSetChunk, and checks the calls a
// plug-in makes back to its host. Without a chunk of its own, a plug-in's parameters are stored in
// index order, four bytes each; with usesChunks set, the bytes come from SaveState and go to
// LoadState as they are. Tests build their instances in the test body, so FakeHost::current is set
// for the whole life of each.
class Chunks : public ::testing::Test {
protected:
    void SetUp() override { FakeHost::current = &host; }
    void TearDown() override { FakeHost::current = nullptr; }

    static std::vector<uint8_t> GetChunk(Instance& instance)
    {
        // The pointer starts as an unusable address and is not read when the size is 0, so an
        // empty chunk need not set it.
        void* data = reinterpret_cast<void*>(0x1);
        const intptr_t size = instance.Dispatch(effGetChunk, 0, 0, &data);
        if (size == 0)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied at once, so the result does not depend on how long the instance
        // keeps its buffer.
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    // Takes the bytes by value, which gives the dispatcher a writable pointer; that buffer is gone
    // once the call returns.
    static intptr_t SetChunk(Instance& instance, std::vector<uint8_t> bytes, int32_t index = 0)
    {
        return instance.Dispatch(effSetChunk, index, intptr_t(bytes.size()), bytes.data());
    }

    static RecordingConfig WithValues(std::vector<float> values)
    {
        RecordingConfig c;
        // The count must be read before the move below, after which the argument's size can't be
        // relied on.
        c.numParameters = int(values.size());
        c.initialValues = std::move(values);
        return c;
    }

    FakeHost host;
};

using Bytes = std::vector<uint8_t>;

TEST_F(Chunks, ValuesBecomeLittleEndianFractionsOf2To32)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float value;
        Bytes bytes;
    };
    // A value is multiplied by 2^32 and stored lowest byte first: 0.5 gives 0x80000000. 1.0 would
    // need a 33rd bit, so it is held at 0xFFFFFFFF, as are larger values and NaN; negative values
    // become 0. The largest float below 1 is 1 - 2^-24 and gives 0xFFFFFF00, so it stays distinct
    // from 1.
    const Row rows[] = {
        {0.5f, {0x00, 0x00, 0x00, 0x80}},  {0.25f, {0x00, 0x00, 0x00, 0x40}}, {1.0f, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0.0f, {0x00, 0x00, 0x00, 0x00}},  {1.7f, {0xFF, 0xFF, 0xFF, 0xFF}},  {-0.2f, {0x00, 0x00, 0x00, 0x00}},
        {nan, {0xFF, 0xFF, 0xFF, 0xFF}},   {0.9f, {0x00, 0x66, 0x66, 0xE6}},  {0.58f, {0x00, 0xE1, 0x7A, 0x94}},
        {std::nextafter(1.0f, 0.0f), {0x00, 0xFF, 0xFF, 0xFF}},
        {std::numeric_limits<float>::denorm_min(), {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Row& row : rows) {
        Instance instance(WithValues({row.value}));
        EXPECT_EQ(GetChunk(instance), row.bytes) << row.value;
    }
}

TEST_F(Chunks, FiveParametersInIndexOrder)
{
    Instance instance(WithValues({1.0f, 1.0f, 1.0f, 0.9f, 0.58f}));
    EXPECT_EQ(GetChunk(instance), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0x00, 0x66, 0x66, 0xE6, 0x00, 0xE1, 0x7A, 0x94}));
}

TEST_F(Chunks, RestoringFractions)
{
    Instance instance(WithValues({0.3f, 0.3f}));
    // 0xFFFFFFFF is 2^-32 short of one, much less than the spacing of floats there, so it rounds
    // to exactly 1.0.
    EXPECT_EQ(SetChunk(instance, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}), 1);
    EXPECT_EQ(instance.plugin->values[0], 0.5f);
    EXPECT_EQ(instance.plugin->values[1], 1.0f);
}

TEST_F(Chunks, RoundTripIsExactFrom2ToMinus8)
{
    std::vector<float> values;
    // A float has 24 significant bits. At 2^-8 the last of them is worth 2^-31, which 32 fraction
    // bits still hold; much smaller values would lose their lowest bits. The factor 1.37 varies
    // the bit patterns.
    for (float v = 1.0f / 256.0f; v < 1.0f; v *= 1.37f)
        values.push_back(v);
    values.push_back(0.0f);
    values.push_back(1.0f);
    Instance source(WithValues(values));
    // The target starts with a value that is not in the source, so a parameter the chunk failed to
    // restore would show.
    Instance target(WithValues(std::vector<float>(values.size(), 0.123f)));
    SetChunk(target, GetChunk(source));
    EXPECT_EQ(target.plugin->values, values);
}

TEST_F(Chunks, ShortLongAndEmptyChunks)
{
    struct Row {
        size_t size;
        std::vector<std::string> setCalls;
    };
    // Only whole groups of four bytes count. Of 22 bytes, 20 fill the five parameters and 2 are
    // ignored; of 7, the first 4 set one parameter. Parameters beyond the end of the chunk are not
    // touched, and even an empty chunk is answered with 1.
    const Row rows[] = {
        {8, {"SetParameter 0", "SetParameter 1"}},
        {22, {"SetParameter 0", "SetParameter 1", "SetParameter 2", "SetParameter 3", "SetParameter 4"}},
        {7, {"SetParameter 0"}},
        {0, {}},
    };
    for (const Row& row : rows) {
        Instance instance(WithValues({0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
        instance.plugin->calls.clear();
        EXPECT_EQ(SetChunk(instance, Bytes(row.size, 0x00)), 1);
        EXPECT_EQ(instance.plugin->calls, row.setCalls) << row.size;
    }
}

TEST_F(Chunks, NoParametersGiveAnEmptyChunk)
{
    Instance instance;
    EXPECT_EQ(GetChunk(instance), Bytes{});
    EXPECT_EQ(SetChunk(instance, {1, 2, 3, 4}), 1);
    // A null pointer is accepted together with size 0.
    EXPECT_EQ(instance.Dispatch(effSetChunk, 0, 0, nullptr), 1);
    EXPECT_TRUE(instance.plugin->calls.empty());
}

TEST_F(Chunks, PluginOwnChunkReplacesTheGenericOne)
{
    RecordingConfig c = WithValues({0.5f});
    c.usesChunks = true;
    c.state = {9, 8, 7};
    Instance instance(c);
    // Bank and program requests (index 1 and 0) give the same chunk.
    for (int32_t index : {0, 1}) {
        void* data = nullptr;
        EXPECT_EQ(instance.Dispatch(effGetChunk, index, 0, &data), 3);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 3), c.state);
    }
    EXPECT_EQ(SetChunk(instance, {1, 2, 3, 4, 5}, 1), 1);
    EXPECT_EQ(instance.plugin->loadedState, (Bytes{1, 2, 3, 4, 5}));
    // The plug-in has a parameter, yet no parameter call appears: its own chunk takes the place of
    // the generic one in both directions.
    EXPECT_EQ(instance.plugin->calls, (std::vector<std::string>{"SaveState", "SaveState", "LoadState 5"}));
}

TEST_F(Chunks, HostBufferIsCopiedBeforeApplying)
{
    RecordingConfig c;
    c.usesChunks = true;
    Instance instance(c);
    Bytes hostBuffer = {1, 2, 3};
    instance.Dispatch(effSetChunk, 0, 3, hostBuffer.data());
    // Overwrites the buffer after the dispatch has returned; a plug-in state that still referred
    // to it would now read zeros.
    hostBuffer.assign(3, 0);
    EXPECT_EQ(instance.plugin->loadedState, (Bytes{1, 2, 3}));
}

// Reuses the fixture unchanged, but the calls under test now go from the plug-in to the host.
class HostServices : public Chunks {};

TEST_F(HostServices, AutomateReportsIndexAndValue)
{
    Instance instance(WithValues({0.0f}));
    // Index 7 is passed on although the plug-in has one parameter: Automate does not check the
    // range. The parameter value travels in the float argument, and the integer value stays 0.
    instance.plugin->host->Automate(7, 0.25f);
    const auto calls = host.CallsOf(audioMasterAutomate);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 7);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[0].opt, 0.25f);
}

TEST_F(HostServices, SendMidiSendsOneEventOfAtMostFourBytes)
{
    Instance instance;
    const char three[3] = {char(0x90), 0x3C, 0x64};
    const char six[6] = {char(0xF0), 1, 2, 3, 4, 5};
    struct Row {
        const char* data;
        unsigned length;
        uint8_t expected[4];
    };
    // Missing bytes are filled with 0 and bytes after the fourth are cut off. Length 0 still sends
    // an event, with four zero bytes, even though the data pointer is valid.
    const Row rows[] = {{three, 3, {0x90, 0x3C, 0x64, 0x00}}, {six, 6, {0xF0, 1, 2, 3}}, {three, 0, {0, 0, 0, 0}}};
    for (const Row& row : rows) {
        // The log must be empty before each row, or the check for exactly one call would count
        // earlier rows.
        host.calls.clear();
        EXPECT_EQ(instance.plugin->host->SendMidi(row.data, row.length), 7);  // the host's answer
        const auto calls = host.CallsOf(audioMasterProcessEvents);
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].events.size(), 1u);
        const VstMidiEvent& e = calls[0].events[0];
        EXPECT_EQ(e.type, kVstMidiType);
        EXPECT_EQ(e.byteSize, 24);
        EXPECT_EQ(e.deltaFrames, 0);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.noteLength, 0);
        // midiData holds plain chars, which may be signed; without the cast 0x90 could compare as
        // -112.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(uint8_t(e.midiData[i]), row.expected[i]) << row.length << " byte " << i;
        EXPECT_EQ(e.detune, 0);
        EXPECT_EQ(e.noteOffVelocity, 0);
    }
}

}  // namespace
