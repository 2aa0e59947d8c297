#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "GuiRuntime.h"
#include "PluginWrapper.h"

#if !defined(_WIN32)
// The C++ runtime's registration of a handler for a library's unload and the process's exit, and
// this library's handle for it.
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* library);
extern "C" void* __dso_handle;
#endif

namespace HALCYR {

namespace {
// Constant-initialised, so a plug-in unit's static initialiser may set it before or after
// this unit's own initialisation has run.
PluginFactory pluginFactory = nullptr;

// Every wrapper between the end of its creation and the start of its destruction. Hosts create
// and close instances on several threads at once; the lock is never held while anything waits
// for the GUI thread or calls into a plug-in.
std::mutex instancesLock;
std::set<PluginWrapper*> liveInstances;

// How long an exit waits, in all, for what still runs: the GUI thread to halt, the calls the host
// is making into the leaked instances to end. A block or a parameter change ends within
// milliseconds; past the bound the process ends without waiting further (a host thread waiting
// inside effEditClose for a GUI thread that is itself exiting never returns).
constexpr auto kExitBound = std::chrono::seconds(2);

// Wrappers whose plug-ins the exit deleted. The host may still call their entries while the
// process ends (they answer as closed instances), so they are never freed.
std::vector<PluginWrapper*>* keptAfterExit = nullptr;

// The host exits (exit() or the end of main) with instances still open, or the library unloads.
// An unload only happens with no instance open (the GUI side keeps the library loaded while one
// lives), so then there is nothing to do. At an exit the GUI thread is halted first (JUCE is not
// shut down: the exit is destroying its statics), then every leaked instance's plug-in is
// deleted as effClose would delete it, once the host's calls into it have ended: the Virus
// plug-ins' JACK clients close with them, so libjack's threads stop calling into us and the
// server is not left with clients that never answer. Their editors stay, never to run again.
// Whatever does not answer before the bound is left as it is.
void CloseLeakedInstancesAtExit()
{
    const Deadline deadline = std::chrono::steady_clock::now() + kExitBound;
    if (!HaltGuiForExit(deadline))
        return;
    std::vector<PluginWrapper*> leaked;
    {
        std::lock_guard<std::mutex> hold(instancesLock);
        for (PluginWrapper* wrapper : liveInstances)
            if (!wrapper->closing) {
                wrapper->closing = true;
                leaked.push_back(wrapper);
            }
    }
    for (PluginWrapper* wrapper : leaked)
        if (wrapper->CloseAtExit(deadline)) {
            if (keptAfterExit == nullptr)
                keptAfterExit = new std::vector<PluginWrapper*>();
            keptAfterExit->push_back(wrapper);
        }
}

std::once_flag exitHandlerRegistered;

#if defined(_WIN32)
// A DLL's atexit list is its own, run when it is unloaded or the process ends.
void RegisterExitHandler() { std::atexit(&CloseLeakedInstancesAtExit); }
#else
// Tied to this library, so that an unload runs and removes it. Not through atexit: the
// sanitizers' runtimes take that call and register the handler for the process, which would then
// call into an unloaded library at its exit.
void CallCloseLeakedInstancesAtExit(void*) { CloseLeakedInstancesAtExit(); }
void RegisterExitHandler() { __cxa_atexit(&CallCloseLeakedInstancesAtExit, nullptr, &__dso_handle); }
#endif

}  // namespace

bool RegisterPluginFactory(PluginFactory factory)
{
    pluginFactory = factory;
    return true;
}

void AddLiveInstance(PluginWrapper* wrapper)
{
    std::lock_guard<std::mutex> hold(instancesLock);
    liveInstances.insert(wrapper);
}

void RemoveLiveInstance(PluginWrapper* wrapper)
{
    std::lock_guard<std::mutex> hold(instancesLock);
    liveInstances.erase(wrapper);
}

bool BeginClosing(PluginWrapper* wrapper)
{
    std::lock_guard<std::mutex> hold(instancesLock);
    if (wrapper->closing)
        return false;
    wrapper->closing = true;
    return true;
}

size_t LiveInstanceCount()
{
    std::lock_guard<std::mutex> hold(instancesLock);
    return liveInstances.size();
}

bool IsLiveInstance(const PluginWrapper* wrapper)
{
    std::lock_guard<std::mutex> hold(instancesLock);
    return liveInstances.count(const_cast<PluginWrapper*>(wrapper)) != 0;
}

AEffect* CreateEffect(audioMasterCallback audioMaster)
{
    // Every deliverable registers its factory during static initialisation; without one
    // there is nothing to create, and JUCE is not started for nothing.
    if (pluginFactory == nullptr)
        throw std::runtime_error("no plug-in factory registered");
    AcquireGui();
    // Registered once JUCE's GUI side has first started: handlers run in the reverse order of
    // their registration, so this one runs before what that start made is destroyed.
    std::call_once(exitHandlerRegistered, &RegisterExitHandler);
    std::unique_ptr<PluginWrapper> wrapper;
    try {
        wrapper = std::make_unique<PluginWrapper>();
    } catch (...) {
        ReleaseGui();
        throw;
    }
    // From here the wrapper's destruction releases the hold. If the factory or Init throws, the
    // half-made wrapper is destroyed like a closed one: it deletes whatever plug-in it already
    // owns and, with no other instance alive, JUCE stops again, so a failed creation leaves
    // nothing running behind.
    wrapper->holdsGui = true;
    wrapper->audioMaster = audioMaster;
    IPlugin* plugin = pluginFactory(wrapper.get());
    if (plugin == nullptr)
        throw std::runtime_error("the plug-in factory made nothing");
    wrapper->Init(plugin);
    return &wrapper.release()->effect;
}

}  // namespace HALCYR

extern "C" TORVO_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster)
{
    try {
        return HALCYR::CreateEffect(audioMaster);
    } catch (...) {
        return nullptr;
    }
}
