// Shared by the editor end-to-end tests: the test plug-in in the headless host's window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "DeliverablePaths.h"
#include "EditorHost.h"
#include "HeadlessHost.h"

namespace editor_testing {

inline std::string TestPluginPath() { return std::string(TORVO_TEST_PLUGIN_DIR) + "/TorvoEditorTest.so"; }

// The test plug-in's report parameters.
enum Report { ticks = 3, editors = 4, timers = 5, made = 6, requestWidth = 7, requestHeight = 8, presses = 9, keys = 10 };

inline int ReportOf(torvohost::LoadedPlugin& plugin, Report which)
{
    return std::atoi(plugin.ParameterDisplay(which).c_str());
}

inline std::string Describe(const std::vector<torvohost::XErrorSeen>& errors)
{
    std::ostringstream out;
    for (const auto& e : errors)
        out << torvohost::XErrorName(e.errorCode) << " on request " << e.requestCode << "." << e.minorCode
            << " for 0x" << std::hex << e.resource << std::dec << (e.hostConnection ? " (host)" : " (plug-in)")
            << "\n";
    return out.str();
}

// On a server without a window manager JUCE asks for properties whose atoms nobody made yet;
// nothing else may go wrong.
inline void ExpectNothingWorseThanAtomErrors()
{
    const auto errors = torvohost::XErrorsSeen();
    for (const auto& e : errors)
        EXPECT_EQ(e.errorCode, 5) << "X errors seen:\n" << Describe(errors);
}

}  // namespace editor_testing
