// Which RtMidi API the suite's ports use, and what a port does when its API is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "MidiApi.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "MidiPortLists.h"
#include "ScopedEnv.h"

namespace {

TEST(MidiApi, ChoiceFollowsSequencerAndVariable)
{
    const struct {
        const char* forced;
        bool alsaSequencer;
        RtMidi::Api api;
    } cases[] = {
        {nullptr, true, RtMidi::UNSPECIFIED},
        {nullptr, false, RtMidi::UNIX_JACK},
        {"jack", true, RtMidi::UNIX_JACK},
        {"alsa", false, RtMidi::LINUX_ALSA},
        {"alsa", true, RtMidi::LINUX_ALSA},
        {"", true, RtMidi::UNSPECIFIED},
        {"", false, RtMidi::UNIX_JACK},
        {"coremidi", false, RtMidi::UNIX_JACK},  // not compiled here: ignored
        {"JACK", true, RtMidi::UNSPECIFIED},     // names are RtMidi's, lower case
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseMidiApi(c.forced, c.alsaSequencer), c.api)
            << (c.forced ? c.forced : "(unset)") << ", sequencer " << c.alsaSequencer;
}

TEST(MidiApi, VariableForcesApi)
{
    {
        ScopedEnv env("TORVO_MIDI_API", "jack");
        EXPECT_EQ(ChooseMidiApi(), RtMidi::UNIX_JACK);
    }
    {
        ScopedEnv env("TORVO_MIDI_API", "alsa");
        EXPECT_EQ(ChooseMidiApi(), RtMidi::LINUX_ALSA);
    }
}

// Forcing the ALSA sequencer where there is none: RtMidi throws on construction. The ports
// still construct, list nothing and report the failure when opened; the lists are empty.
TEST(MidiApi, MissingApiFailsAtOpeningNotAtConstruction)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    ScopedEnv env("TORVO_MIDI_API", "alsa");

    MidiInputPort in("RtMidi Input Client", 100);
    EXPECT_EQ(in.GetPortCount(), 0u);
    EXPECT_EQ(in.GetPortName(0), "");
    EXPECT_FALSE(in.IsPortOpen());
    EXPECT_THROW(in.OpenPort(0, "RtMidi Input"), RtMidiError);
    in.ClosePort();

    MidiOutputPort out("RtMidi Output Client");
    EXPECT_EQ(out.GetPortCount(), 0u);
    try {
        out.OpenPort(0, "RtMidi Output");
        ADD_FAILURE() << "opening a port of a missing API succeeded";
    } catch (const RtMidiError& error) {
        EXPECT_NE(std::string(error.what()).find("ALSA"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(out.IsPortOpen());
    out.SendMessage(std::vector<unsigned char>{0x90, 0x3C, 0x64});  // dropped, no crash

    EXPECT_TRUE(ListInputPorts().empty());
    EXPECT_TRUE(ListOutputPorts().empty());
}

}  // namespace
