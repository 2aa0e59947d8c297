// The Virus link's MIDI ports in the Windows build: RtMidi on Windows MultiMedia. Wine on a
// machine without sound devices has no MIDI ports, which is what a musician's Windows without
// an interface shows too: empty lists, and an opening that fails with RtMidi's reason.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include "MidiApi.h"
#include "MidiInputPort.h"
#include "MidiOutputPort.h"
#include "MidiPortLists.h"

namespace {

TEST(WindowsMidi, TheApiIsWindowsMultiMediaWhateverTheEnvironmentSays)
{
    EXPECT_EQ(ChooseMidiApi(), RtMidi::WINDOWS_MM);
    _putenv("TORVO_MIDI_API=jack");
    EXPECT_EQ(ChooseMidiApi(), RtMidi::WINDOWS_MM);
    _putenv("TORVO_MIDI_API=");
    MidiInputPort in("Torvo test", 100);
    MidiOutputPort out("Torvo test");
    EXPECT_EQ(in.GetCurrentApi(), RtMidi::WINDOWS_MM);
    EXPECT_EQ(out.GetCurrentApi(), RtMidi::WINDOWS_MM);
}

TEST(WindowsMidi, WithoutDevicesBothListsAreEmptyAndOpeningFailsWithAReason)
{
    EXPECT_TRUE(ListInputPorts().empty());
    EXPECT_TRUE(ListOutputPorts().empty());

    MidiInputPort in("Torvo test", 100);
    MidiOutputPort out("Torvo test");
    EXPECT_EQ(in.GetPortCount(), 0u);
    EXPECT_EQ(out.GetPortCount(), 0u);
    for (unsigned index : {0u, 3u}) {
        try {
            in.OpenPort(index, "Torvo in");
            ADD_FAILURE() << "input port " << index << " opened";
        } catch (const RtMidiError& e) {
            EXPECT_STRNE(e.what(), "");
        }
        try {
            out.OpenPort(index, "Torvo out");
            ADD_FAILURE() << "output port " << index << " opened";
        } catch (const RtMidiError& e) {
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_FALSE(in.IsPortOpen());
    EXPECT_FALSE(out.IsPortOpen());
    // Closing what never opened is harmless, also twice.
    in.ClosePort();
    in.ClosePort();
    out.ClosePort();
}

}  // namespace
