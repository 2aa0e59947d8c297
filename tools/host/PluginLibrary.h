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

#if defined(_WIN32)
// UTF-8 to the UTF-16 that Windows' wide functions take; empty for text that is not UTF-8.
std::wstring Widen(const std::string& utf8);
#endif

}  // namespace torvohost
