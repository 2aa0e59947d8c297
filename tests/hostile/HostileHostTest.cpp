// The hostile host: each case (HostileCases.cpp) runs in a child process of its own against one
// deliverable, and the test asserts how that process ended and what it printed, within a
// generous bound: a crash, an abort or a hang of the host is what it catches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "ChildProcess.h"
#include "DeliverablePaths.h"
#include "HostileCases.h"

namespace {

using hostile::ChildResult;
using hostile::EnvChange;

// Generous for AddressSanitizer on a loaded machine: one case takes about a second.
constexpr std::chrono::seconds kBound{180};

// The X server a case's process sees.
enum class Display {
    none,         // DISPLAY unset: a headless render, a server
    given,        // the test's X server (DISPLAY as the test command set it)
    unreachable,  // DISPLAY names a server that does not exist
};

enum class Deliverables { every, withEditor, librarian, virus };

struct Row {
    const char* name;  // the case
    Deliverables which;
    Display display;
    int status;                          // the exit status the host ends with
    std::vector<std::string> outputHas;  // on standard output
    std::vector<std::string> errorHas;   // on standard error
    bool showsEditor = false;            // a deliverable with an editor shows it: "editor shown"
};

#if !defined(_WIN32)
const std::vector<std::string> kBoxesOfTheFailingPorts = {
    "Error: TorvoVirus: Could not open MIDI input device. Virus TI Synth must not be opened by the host! Patch "
    "receiving will be disabled.\nError: could not connect to MIDI port ",
    "\nTorvoVirus: Could not open MIDI output device. Virus TI Synth must not be opened by the host! All "
    "communication with the Virus will be disabled.\nError: could not connect to MIDI port "};
#endif

// Xlib's default error handler and headless renders end a host with exit(); its own status, 7
// here, is the one the host must end with.
const Row rows[] = {
    {"unload-without-close", Deliverables::every, Display::none, 0, {hostile::kDone}, {}},
    {"unload-with-editor-open", Deliverables::withEditor, Display::given, 0, {hostile::kDone}, {}},
    {"second-entry-point-left-open", Deliverables::every, Display::none, 0, {hostile::kDone}, {}},
    {"load-again-after-unload", Deliverables::every, Display::given, 0, {hostile::kDone}, {}, true},
    {"exit-with-instance", Deliverables::every, Display::none, 7, {hostile::kDone}, {}},
    {"exit-while-processing", Deliverables::every, Display::none, 7, {hostile::kDone}, {}},
    {"exit-with-editor", Deliverables::withEditor, Display::given, 7, {hostile::kDone}, {}},
    // New rows go here: the case's name, the deliverables, the display, the status the host must
    // end with and what it must print.
#if !defined(_WIN32)
    // Xlib's default handler ends the process with status 1, on the plug-in's GUI thread.
    {"x-error-ends-the-host-on-the-gui-thread", Deliverables::withEditor, Display::given, 1, {hostile::kDone},
     {"X Error of failed request"}},
    // Two boxes: the input's failure, then both failures in one.
    {"box-without-display", Deliverables::librarian, Display::none, 0, {hostile::kDone}, kBoxesOfTheFailingPorts},
    {"box-without-display", Deliverables::librarian, Display::unreachable, 0, {hostile::kDone}, kBoxesOfTheFailingPorts},
    // Its own JACK server killed under it, then the host exits with the instance open.
    {"server-killed-mid-session", Deliverables::virus, Display::none, 7, {"worst call after the server died", hostile::kDone}, {}},
#endif
};

std::vector<std::string> DeliverablesFor(Deliverables which)
{
    switch (which) {
    case Deliverables::withEditor:
        return {"TorvoSpindra", "TorvoMorvane", "TorvoVirusTi"};
    case Deliverables::librarian:
        return {"TorvoMorvane"};
    case Deliverables::virus:
        return {"TorvoVirusTi", "TorvoMorvane"};
    case Deliverables::every:
        break;
    }
    return {TORVO_DELIVERABLE_NAMES};
}

struct Param {
    const Row* row;
    std::string deliverable;
};

void PrintTo(const Param& param, std::ostream* out) { *out << param.row->name << " with " << param.deliverable; }

std::vector<Param> Params(bool onXServer)
{
    std::vector<Param> params;
    for (const Row& row : rows)
        if ((row.display == Display::given) == onXServer)
            for (const std::string& name : DeliverablesFor(row.which))
                params.push_back({&row, name});
    return params;
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    std::string name = std::string(info.param.row->name) + "_" + info.param.deliverable;
    if (info.param.row->display == Display::unreachable)
        name += "_unreachableDisplay";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#if !defined(_WIN32)
// A display name no X server answers to on this machine.
std::string UnreachableDisplay()
{
    for (int n = 900; n < 1000; ++n) {
        struct stat seen;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &seen) != 0 && stat(lock.c_str(), &seen) != 0)
            return ":" + std::to_string(n);
    }
    return ":999";
}
#endif

class HostileHost : public ::testing::TestWithParam<Param> {
protected:
    void Run()
    {
        const Row& row = *GetParam().row;
        std::vector<EnvChange> environment;
#if !defined(_WIN32)
        // Windows has no display to choose: Wine's own X connection serves every window.
        switch (row.display) {
        case Display::none:
            environment.push_back({"DISPLAY", "", true});
            break;
        case Display::given:
            ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this case needs an X server (scripts/test.sh starts Xvfb)";
            break;
        case Display::unreachable:
            environment.push_back({"DISPLAY", UnreachableDisplay(), false});
            break;
        }
#endif
        const std::string plugin = std::string(TORVO_VST_DIR) + "/" + GetParam().deliverable + TORVO_PLUGIN_SUFFIX;
        const ChildResult result =
            hostile::RunChild(hostile::ThisProgram(), {"--case", row.name, plugin}, environment, kBound);
        const std::string account = hostile::Describe(result);
        ASSERT_TRUE(result.started) << account;
        ASSERT_FALSE(result.timedOut) << account;
        ASSERT_EQ(result.signal, 0) << account;
        EXPECT_EQ(result.status, row.status) << account;
        std::vector<std::string> outputHas = row.outputHas;
        const std::vector<std::string> editors = DeliverablesFor(Deliverables::withEditor);
        if (row.showsEditor && std::find(editors.begin(), editors.end(), GetParam().deliverable) != editors.end())
            outputHas.push_back("editor shown");
        for (const std::string& text : outputHas)
            EXPECT_NE(result.out.find(text), std::string::npos) << "no \"" << text << "\" on standard output\n" << account;
        for (const std::string& text : row.errorHas)
            EXPECT_NE(result.err.find(text), std::string::npos) << "no \"" << text << "\" on standard error\n" << account;
    }
};

class HostileHostOnXServer : public HostileHost {};

TEST_P(HostileHost, EndsAsTheHostMeansTo) { Run(); }
TEST_P(HostileHostOnXServer, EndsAsTheHostMeansTo) { Run(); }

INSTANTIATE_TEST_SUITE_P(Headless, HostileHost, ::testing::ValuesIn(Params(false)), ParamName);
INSTANTIATE_TEST_SUITE_P(OnXServer, HostileHostOnXServer, ::testing::ValuesIn(Params(true)), ParamName);

}  // namespace

int main(int argc, char** argv)
{
    // The child: one case against one deliverable.
    if (argc == 4 && std::string(argv[1]) == "--case") {
        const hostile::HostileCase* found = hostile::FindCase(argv[2]);
        if (found == nullptr) {
            std::fprintf(stderr, "hostile host: no case %s\n", argv[2]);
            return 2;
        }
        return found->body(argv[3]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
