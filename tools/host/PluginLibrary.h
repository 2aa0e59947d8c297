// Loading a deliverable's library and finding its entry point: dlopen on Linux
// (PluginLibraryPosix.cpp), LoadLibrary on Windows (PluginLibraryWin32.cpp).
#pragma once

#include <string>

namespace torvohost {

// Null with `error` set to the system's reason when the library cannot be loaded.
void* OpenPluginLibrary(const std::string& path, std::string* error);
// The exported function `name`, or null.
void* FindEntryPoint(void* library, const char* name);
void ClosePluginLibrary(void* library);

}  // namespace torvohost
