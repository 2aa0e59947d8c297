// What a host sees of an instance: the AEffect record and the dispatcher's answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RecordingPlugin.h"

using namespace testing_support;

namespace {

// Checks what a host reads from the AEffect record and what the dispatcher and parameter entries
// answer. A test describes a plug-in in a RecordingConfig, builds an instance from it and sends
// requests. It then looks at both ends: the reply, and the call logs of the plug-in and the fake
// host. An empty log is what shows that a request was stopped before it reached either of them.
// Instances are built in the test body, after SetUp has set FakeHost::current and cleared of
// earlier calls only by being new.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { FakeHost::current = &host; }
    void TearDown() override { FakeHost::current = nullptr; }

    // The buffer is filled with x first, so an empty reply is told apart from no reply: the first
    // gives an empty string, the second 64 x's. strnlen keeps the read inside the buffer if no
    // terminator was written.
    static std::string Text(Instance& instance, int32_t opcode, int32_t index = 0)
    {
        char buffer[64];
        std::memset(buffer, 'x', sizeof(buffer));
        instance.Dispatch(opcode, index, 0, buffer);
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }

    FakeHost host;
};

// The texts cover a name that fits a reply, ones that are too long for it, and an empty one.
RecordingConfig ThreeParameters()
{
    RecordingConfig c;
    c.numParameters = 3;
    c.parameterNames = {"Cutoff", "A name of twenty ch", ""};
    c.parameterDisplays = {"0.5", "twenty characters...", "x"};
    return c;
}

TEST_F(Dispatcher, RecordFieldsComeFromThePlugin)
{
    RecordingConfig c = ThreeParameters();
    c.uniqueId[0] = 0x40;
    c.uniqueId[1] = 0x5F;
    c.uniqueId[2] = 0x72;
    c.uniqueId[3] = 0x55;
    Instance instance(c);
    AEffect* e = instance.effect;
    ASSERT_NE(e, nullptr);
    // The magic number is compared byte by byte, as it lies in memory on a little-endian machine:
    // lowest byte first.
    const uint8_t magic[4] = {0x50, 0x74, 0x73, 0x56};
    EXPECT_EQ(std::memcmp(&e->magic, magic, 4), 0);
    // The ID keeps the order in which the plug-in wrote its four characters. Four different bytes
    // are used so that a swap would show; read as a little-endian integer, the field is
    // 0x55725F40.
    const uint8_t id[4] = {0x40, 0x5F, 0x72, 0x55};
    EXPECT_EQ(std::memcmp(&e->uniqueID, id, 4), 0);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    // 0x30 combines the flags for processReplacing and for program chunks. The chunk flag is set
    // without usesChunks too, since the generic parameter chunk then answers.
    EXPECT_EQ(e->flags, 0x30);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    // Double-precision processing is not offered, and a null entry tells the host so.
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_EQ(e->object, nullptr);
    EXPECT_EQ(e->version, 0);
    EXPECT_EQ(e->initialDelay, 0);
    const char zeros[sizeof(e->future)] = {};
    EXPECT_EQ(std::memcmp(e->future, zeros, sizeof(zeros)), 0);
    // No host query at creation.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Dispatcher, EditorAndSynthFlags)
{
    struct Row {
        bool editor, synth;
        int32_t flags;
    };
    // The editor adds 0x1 and the synth 0x100 to the base of 0x30, independently of each other:
    // both together give 0x131.
    for (const Row& row : {Row{false, false, 0x30}, Row{true, false, 0x31}, Row{false, true, 0x130}, Row{true, true, 0x131}}) {
        RecordingConfig c;
        c.hasEditor = row.editor;
        c.isSynth = row.synth;
        Instance instance(c);
        EXPECT_EQ(instance.effect->flags, row.flags) << row.editor << row.synth;
    }
}

TEST_F(Dispatcher, TextReplies)
{
    RecordingConfig c = ThreeParameters();
    c.name = "TorvoCrusherWithALongName";
    c.vendor = "Torvo";
    Instance instance(c);
    struct Row {
        int32_t opcode;
        int32_t index;
        const char* expected;
    };
    // The label is the same for any index, even 99, while a name or display outside 0 to 2 is
    // answered with an empty text. Long texts are cut to 15 characters, which leaves room for the
    // terminator in 16 bytes.
    const Row rows[] = {
        {effGetProgramName, 0, "- Init -"},
        {effGetParamLabel, 0, "unit"},
        {effGetParamLabel, 99, "unit"},
        {effGetParamName, 0, "Cutoff"},
        {effGetParamName, 1, "A name of twent"},  // 20 characters cut to 15
        {effGetParamName, 2, ""},
        {effGetParamName, -1, ""},
        {effGetParamName, 3, ""},
        {effGetParamDisplay, 0, "0.5"},
        {effGetParamDisplay, 1, "twenty characte"},
        {effGetParamDisplay, -1, ""},
        {effGetParamDisplay, 3, ""},
        {effGetEffectName, 0, "TorvoCrusherWit"},
        {effGetProductString, 0, "TorvoCrusherWit"},
        {effGetVendorString, 0, "Torvo"},
    };
    for (const Row& row : rows) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof(buffer));
        // The answer is 1 for an out-of-range index as well; the host sees the difference only in
        // the empty text.
        EXPECT_EQ(instance.Dispatch(row.opcode, row.index, 0, buffer), 1) << row.opcode;
        EXPECT_STREQ(buffer, row.expected) << row.opcode << " " << row.index;
        // At most 16 bytes are written.
        EXPECT_EQ(buffer[16], 'x') << row.opcode;
    }
    // Out-of-range indexes never reach the plug-in.
    for (const std::string& call : instance.plugin->calls) {
        // Log entries hold the index after a space, so a search for the index with its space finds
        // any request that got through. The valid indexes 0 to 2 can't match.
        EXPECT_EQ(call.find(" -1"), std::string::npos) << call;
        EXPECT_EQ(call.find(" 3"), std::string::npos) << call;
    }
}

TEST_F(Dispatcher, CanDoAndFixedAnswers)
{
    Instance instance;
    struct Row {
        const char* what;
        intptr_t answer;
    };
    // The match is exact: a capital letter or a trailing space is enough for the answer 0.
    for (const Row& row : {Row{"receiveVstMidiEvent", 1}, Row{"sendVstMidiEvent", 1}, Row{"ReceiveVstMidiEvent", 0},
                           Row{"receiveVstEvents", 0}, Row{"", 0}, Row{"sendVstMidiEvent ", 0}}) {
        EXPECT_EQ(instance.Dispatch(effCanDo, 0, 0, const_cast<char*>(row.what)), row.answer) << row.what;
    }
    // A null text gets the answer 0 and must not be read.
    EXPECT_EQ(instance.Dispatch(effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(instance.Dispatch(effCanBeAutomated, 0), 1);
    EXPECT_EQ(instance.Dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(instance.Dispatch(effGetNumMidiOutputChannels), 16);
}

TEST_F(Dispatcher, UnknownOpcodesAnswerZeroAndTouchNothing)
{
    Instance instance(ThreeParameters());
    char buffer[64] = {};
    // 0x10001 has 1 in its low 16 bits, so an opcode cut to 16 bits would be mistaken for opcode
    // 1. The casts give the list a single type, which its deduction needs.
    for (int32_t opcode : {int32_t(effSetProgram), int32_t(effGetProgram), int32_t(effSetProgramName),
                           int32_t(effMainsChanged), int32_t(effSetBlockSize), int32_t(effEditIdle),
                           int32_t(effGetPlugCategory), int32_t(effGetVstVersion), int32_t(effStartProcess),
                           int32_t(effStopProcess), 9, 16, 44, 77, 1000, -5, 0x10001}) {
        EXPECT_EQ(instance.Dispatch(opcode, 1, 1, buffer, 1.0f), 0) << opcode;
    }
    EXPECT_TRUE(instance.plugin->calls.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Dispatcher, OpenAsksForMidiAndOpcodesWorkWithoutIt)
{
    // Some hosts ask for the category and more before effOpen, or never send it.
    Instance instance(ThreeParameters());
    EXPECT_EQ(instance.Dispatch(effGetPlugCategory), 0);
    EXPECT_EQ(Text(instance, effGetParamName, 0), "Cutoff");
    EXPECT_EQ(instance.Dispatch(effOpen), 0);
    // Exactly one host call also proves that the two requests before effOpen made none.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterWantMidi);
    EXPECT_EQ(host.calls[0].index, 0);
    EXPECT_EQ(host.calls[0].value, 1);
}

TEST_F(Dispatcher, SampleRateAndPrivateTempo)
{
    Instance instance;
    EXPECT_EQ(instance.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 1);
    // Both opcodes carry their number in the float argument. This one reaches the plug-in's
    // SetTempo directly, with no block processed.
    EXPECT_EQ(instance.Dispatch(HALCYR::effPrivateSetTempo, 0, 0, nullptr, 97.5f), 1);
    EXPECT_EQ(instance.plugin->calls, (std::vector<std::string>{"SetSampleRate 48000", "SetTempo 97.5"}));
}

TEST_F(Dispatcher, EditGetRect)
{
    RecordingConfig c;
    c.hasEditor = true;
    Instance withEditor(c);
    // Starts as an unusable address, so the checks below pass only if the dispatcher sets the
    // pointer itself.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(withEditor.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 590);
    EXPECT_EQ(rect->right, 430);
    // The rectangle does not depend on an open editor.
    EXPECT_EQ(withEditor.Dispatch(effEditClose), 1);
    ERect* again = nullptr;
    EXPECT_EQ(withEditor.Dispatch(effEditGetRect, 0, 0, &again), 1);
    // The same address comes back, so a pointer the host got earlier still leads to the current
    // rectangle.
    EXPECT_EQ(again, rect);
    EXPECT_EQ(again->right, 430);

    Instance without;
    rect = reinterpret_cast<ERect*>(0x1);
    EXPECT_EQ(without.Dispatch(effEditGetRect, 0, 0, &rect), 0);
    // Along with the answer 0 the pointer is set to null, so the host is not left with the old
    // value.
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(without.Dispatch(effEditGetRect, 0, 0, nullptr), 0);
    // No editor component: effEditOpen still answers 1.
    EXPECT_EQ(without.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(without.Dispatch(effEditClose), 1);
}

TEST_F(Dispatcher, ParameterEntriesCheckTheIndex)
{
    RecordingConfig c = ThreeParameters();
    c.initialValues = {0.25f, 0.5f, 0.75f};
    Instance instance(c);
    AEffect* e = instance.effect;
    EXPECT_EQ(e->getParameter(e, 1), 0.5f);
    // Index -1 and index 3, one past the last, read as 0 without asking the plug-in.
    EXPECT_EQ(e->getParameter(e, -1), 0.0f);
    EXPECT_EQ(e->getParameter(e, 3), 0.0f);
    e->setParameter(e, 2, 0.125f);
    e->setParameter(e, 3, 0.9f);
    e->setParameter(e, -1, 0.9f);
    // An index this large would lie far outside the plug-in's values; like the two before it, it
    // must be dropped without a call.
    e->setParameter(e, 1 << 30, 0.9f);
    EXPECT_EQ(instance.plugin->values, (std::vector<float>{0.25f, 0.5f, 0.125f}));
    // Of all the requests above, only the two with a valid index are in the log.
    EXPECT_EQ(instance.plugin->calls, (std::vector<std::string>{"GetParameter 1", "SetParameter 2"}));
}

TEST_F(Dispatcher, NoParametersMeansEveryRequestIsOutOfRange)
{
    Instance instance;
    AEffect* e = instance.effect;
    EXPECT_EQ(e->numParams, 0);
    // With a count of 0 even index 0 is out of range, so the usual first index needs no special
    // case.
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    e->setParameter(e, 0, 1.0f);
    EXPECT_EQ(Text(instance, effGetParamName, 0), "");
    EXPECT_EQ(Text(instance, effGetParamDisplay, 0), "");
    EXPECT_TRUE(instance.plugin->calls.empty());
}

TEST_F(Dispatcher, ExceptionsFromThePluginNeverReachTheHost)
{
    RecordingConfig c = ThreeParameters();
    c.usesChunks = true;
    // Makes the plug-in's calls throw. Each entry has to catch this itself, since the host calls
    // it through a plain function pointer.
    c.throwInCalls = true;
    Instance instance(c);
    AEffect* e = instance.effect;
    char buffer[32] = "unchanged";
    // A failed call is answered with 0, where the same request would otherwise give 1.
    EXPECT_EQ(instance.Dispatch(effGetParamDisplay, 0, 0, buffer), 0);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(instance.Dispatch(effSetChunk, 0, 4, bytes), 0);
    EXPECT_EQ(e->getParameter(e, 1), 0.0f);
    // This entry returns nothing, so the check is that the exception does not leave it and end the
    // test.
    e->setParameter(e, 1, 0.5f);

    // A block that throws leaves silence and an empty queue.
    std::vector<float> in(64, 1.0f), out0(64, 9.0f), out1(64, 9.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    for (auto process : {e->processReplacing, e->process}) {
        process(e, ins, outs, 64);
        EXPECT_EQ(out0, std::vector<float>(64, 0.0f));
        EXPECT_EQ(out1, std::vector<float>(64, 0.0f));
    }
    // The instance still answers and closes normally.
    EXPECT_EQ(instance.Dispatch(effGetVendorString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Torvo");
}

TEST_F(Dispatcher, DefaultsOfAPluginOverridingOnlyThePureSlots)
{
    // Overrides just what the interface demands, so each call below that is not listed here runs
    // the interface's default. The object is used directly, without an instance or a host.
    struct Minimal : HALCYR::IPlugin {
        void SetSampleRate(float) override {}
        void Process(float**, float**, int) override {}
        void SetTempo(float) override {}
        void NoteOn(int, int, int) override {}
        void NoteOff(int, int, int) override {}
        std::string GetName() override { return "Minimal"; }
        std::string GetVendor() override { return "Torvo"; }
        // Copies four characters without a terminator, as the array has room for no more.
        void GetUniqueId(char id[4]) override { std::memcpy(id, "Mini", 4); }
    } minimal;
    EXPECT_FALSE(minimal.UsesChunks());
    EXPECT_TRUE(minimal.SaveState().empty());
    EXPECT_FALSE(minimal.HasEditor());
    EXPECT_FALSE(minimal.IsSynth());
    EXPECT_EQ(minimal.CreateEditor(), nullptr);
    // The sizes start at 0, so the 1s show that the default writes both of them.
    int w = 0, h = 0;
    minimal.GetEditorSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(minimal.GetNumParameters(), 0);
    // The default texts don't check the index: they answer for 0 although there are no parameters.
    EXPECT_EQ(minimal.GetParameterName(0), "NoName");
    EXPECT_EQ(minimal.GetParameterDisplay(0), "NoText");
    EXPECT_EQ(minimal.GetParameter(0), 0.0f);
    // These last three defaults give nothing back; they only have to accept the call, so a plug-in
    // without these features can leave them out.
    minimal.PitchBend(0, 0.5f);
    minimal.SetParameter(0, 0.5f);
    minimal.LoadState({1, 2, 3});
}

}  // namespace
