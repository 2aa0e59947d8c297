#include <memory>
#include <stdexcept>

#include "GuiRuntime.h"
#include "PluginWrapper.h"

namespace HALCYR {

namespace {
// Constant-initialised, so a plug-in unit's static initialiser may set it before or after
// this unit's own initialisation has run.
PluginFactory pluginFactory = nullptr;
}  // namespace

std::set<PluginWrapper*> liveInstances;

bool RegisterPluginFactory(PluginFactory factory)
{
    pluginFactory = factory;
    return true;
}

AEffect* CreateEffect(audioMasterCallback audioMaster)
{
    // Every deliverable registers its factory during static initialisation; without one
    // there is nothing to create, and JUCE is not started for nothing.
    if (pluginFactory == nullptr)
        throw std::runtime_error("no plug-in factory registered");
    if (liveInstances.empty())
        StartGui();
    // If the factory or Init throws, the half-made wrapper is destroyed like a closed one:
    // it deletes whatever plug-in it already owns and, with no other instance alive, stops
    // JUCE again, so a failed creation leaves nothing running behind.
    auto wrapper = std::make_unique<PluginWrapper>();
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
