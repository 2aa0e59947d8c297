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

// Clients asking for one name (two instances of a plug-in, a port list beside the plug-in's
// own ports) each get a JACK client of their own: none is renamed by the server, which jackd
// gets wrong under load.
TEST_F(PortLists, ClientsOfOneNameStayApart)
{
    MidiOutputPort first("RtMidi Output Client", RtMidi::UNIX_JACK);
    MidiOutputPort second("RtMidi Output Client", RtMidi::UNIX_JACK);
    first.OpenVirtualPort("torvo-apart");
    second.OpenVirtualPort("torvo-apart");
    std::vector<std::string> ours;
    for (const std::string& name : ListInputPorts()) {
        if (name.size() > 12 && name.compare(name.size() - 12, 12, ":torvo-apart") == 0)
            ours.push_back(name);
    }
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_NE(ours[0], ours[1]);
    for (const std::string& name : ours) {
        EXPECT_EQ(name.rfind("RtMidi Output Client ", 0), 0u) << name;
        EXPECT_EQ(name.find("-01:"), std::string::npos) << name;
    }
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
