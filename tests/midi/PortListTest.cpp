// The port lists the Virus editors offer, with the simulated synthesizer's ports and with no
// MIDI system at all.
#include <algorithm>
#include <string>
#include <unistd.h>

#include "JackTestSupport.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "MidiPortLists.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

using PortLists = WithSimulator;

TEST_F(PortLists, ShowTheSynthesizersPortsEachInItsDirection)
{
    const auto outputs = ListOutputPorts();
    const auto inputs = ListInputPorts();
    EXPECT_TRUE(Contains(outputs, synth->InputPortName())) << synth->InputPortName();
    EXPECT_TRUE(Contains(inputs, synth->OutputPortName())) << synth->OutputPortName();
    EXPECT_FALSE(Contains(outputs, synth->OutputPortName()));
    EXPECT_FALSE(Contains(inputs, synth->InputPortName()));

    const std::string in = synth->InputPortName(), out = synth->OutputPortName();
    synth.reset();
    EXPECT_FALSE(Contains(ListOutputPorts(), in));
    EXPECT_FALSE(Contains(ListInputPorts(), out));
}

// No ALSA sequencer on this machine and no JACK server under the name asked for: empty
// lists, and opening reports a failure instead of throwing at construction.
TEST(PortListsWithoutServer, AreEmpty)
{
    ScopedEnv api("TORVO_MIDI_API", "jack");
    ScopedEnv server("JACK_DEFAULT_SERVER", ("torvo-no-such-server-" + std::to_string(getpid())).c_str());
    EXPECT_TRUE(ListInputPorts().empty());
    EXPECT_TRUE(ListOutputPorts().empty());

    MidiInputPort in("RtMidi Input Client", 100);
    MidiOutputPort out("RtMidi Output Client");
    EXPECT_EQ(in.GetPortCount(), 0u);
    EXPECT_EQ(out.GetPortCount(), 0u);
    EXPECT_THROW(in.OpenPort(0, "RtMidi Input"), RtMidiError);
    EXPECT_THROW(out.OpenPort(0, "RtMidi Output"), RtMidiError);
    EXPECT_FALSE(in.IsPortOpen());
    EXPECT_FALSE(out.IsPortOpen());
}

}  // namespace
