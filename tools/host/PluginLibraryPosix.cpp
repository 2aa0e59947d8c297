/*
 * Opens plug-in libraries with the dynamic loader.
 */
#include <dlfcn.h>

#include "PluginLibrary.h"

namespace torvohost {

void* OpenPluginLibrary(const std::string& path, std::string* error)
{
    // RTLD_NOW makes unresolved symbols fail here; RTLD_LOCAL keeps one plug-in's exports from
    // resolving another's references.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr)
        *error = dlerror();
    return library;
}

void* FindEntryPoint(void* library, const char* name) { return dlsym(library, name); }

void ClosePluginLibrary(void* library) { dlclose(library); }

}  // namespace torvohost
