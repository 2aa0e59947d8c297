// What the hostile host does to a deliverable, each case in a process of its own (the test
// program runs itself again as `--case NAME PLUGIN`): the life cycles real hosts put plug-ins
// through that no well-behaved test host would, driven through the VST 2.x ABI alone.
#pragma once

#include <string>

namespace hostile {

// The child's whole run: answers its exit status, or ends the process itself (exit()).
using CaseBody = int (*)(const std::string& pluginPath);

struct HostileCase {
    const char* name;
    CaseBody body;
};

// Null for an unknown name.
const HostileCase* FindCase(const std::string& name);

// What a case prints on standard output once it has done what it is about: the test sees
// from it that the case got that far.
inline const char* const kDone = "hostile host: done";

}  // namespace hostile
