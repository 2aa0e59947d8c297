// The search for a port by name in a list that may change while it is read (on JACK another
// client's port appears or goes at one of the server's cycles).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiPortLists.h"

namespace {

// Answers from `before` until `changeAfter` names have been read, from `after` from then on.
struct ChangingList {
    std::vector<std::string> before;
    std::vector<std::string> after;
    int changeAfter = 1 << 30;
    int reads = 0;

    const std::vector<std::string>& Now() const { return reads < changeAfter ? before : after; }
    unsigned GetPortCount() const { return static_cast<unsigned>(Now().size()); }
    std::string GetPortName(unsigned i)
    {
        const std::vector<std::string>& list = Now();
        ++reads;
        return i < list.size() ? list[i] : std::string();
    }
};

struct Case {
    const char* what;
    ChangingList list;
    std::string wanted;
    int index;
};

TEST(FindPortIndex, FindsTheNameWhereTheListHasItWhenTheSearchEnds)
{
    const std::vector<std::string> synth = {"system:midi", "Virus TI:out"};
    const std::vector<std::string> shifted = {"system:midi", "other:new", "Virus TI:out"};
    const Case cases[] = {
        {"a list that stays", {synth, synth}, "Virus TI:out", 1},
        {"a name no port has", {synth, synth}, "Virus TI:in", -1},
        {"an empty name matches no port", {{"", "x"}, {"", "x"}}, "", -1},
        // The port asked for moved behind a new one after the first name was read: the count
        // changed, so the search is made again.
        {"a port appears during the search", {synth, shifted, 1}, "Virus TI:out", 2},
        // A port went while the list was read: RtMidi answers an empty name past its end.
        {"a port goes during the search", {shifted, synth, 1}, "Virus TI:out", 1},
        {"the port asked for goes", {synth, {"system:midi"}, 1}, "Virus TI:out", -1},
    };
    for (const Case& c : cases) {
        ChangingList list = c.list;
        std::vector<std::string> seen;
        EXPECT_EQ(FindPortIndex(list, c.wanted, [&](unsigned, const std::string& name) { seen.push_back(name); }), c.index)
            << c.what;
        EXPECT_FALSE(seen.empty()) << c.what;
    }
}

TEST(FindPortIndex, GivesUpOnAListThatNeverHoldsStill)
{
    struct Restless {
        unsigned calls = 0;
        unsigned GetPortCount() { return ++calls; }
        std::string GetPortName(unsigned) { return "elsewhere"; }
    } list;
    EXPECT_EQ(FindPortIndex(list, "Virus TI:out", [](unsigned, const std::string&) {}), -1);
    EXPECT_LE(list.calls, 6u);
}

}  // namespace
