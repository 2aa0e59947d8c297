// A host that loads and unloads a deliverable many times in one process: nothing stays
// behind (the library really unmaps, no thread or file descriptor is left open).
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include "DeliverablePaths.h"
#include "HeadlessHost.h"

namespace {

int CountEntries(const char* dir)
{
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

TEST(LoadUnload, EveryEffectUnloadsCleanly)
{
    for (const char* name : {"TorvoCrusher", "TorvoTrigger", "TorvoGate", "TorvoSpindra"}) {
        const std::string path = std::string(TORVO_VST_DIR) + "/" + name + ".so";
        // Warm up once: the C++ runtime and libsndfile load their own libraries for good.
        torvohost::LoadedPlugin::Load(path);
        const int threads = CountEntries("/proc/self/task");
        const int fds = CountEntries("/proc/self/fd");
        for (int round = 0; round < 40; ++round) {
            std::string error;
            auto plugin = torvohost::LoadedPlugin::Load(path, &error);
            ASSERT_TRUE(plugin) << error;
            // Some hosts call the entry point twice and keep both.
            auto second = torvohost::LoadedPlugin::Load(path, &error);
            ASSERT_TRUE(second) << error;
            std::vector<std::vector<float>> in(2, std::vector<float>(1024, 0.1f));
            plugin->Render(in, 256, {torvohost::NoteOn(3, 0, 60, 100)});
            second->Render(in, 1000);
        }
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << name << " is still mapped";
        EXPECT_EQ(CountEntries("/proc/self/task"), threads) << name;
        EXPECT_EQ(CountEntries("/proc/self/fd"), fds) << name;
    }
}

TEST(LoadUnload, OnlyTheEntryPointIsExported)
{
    for (const char* name : {"TorvoCrusher", "TorvoTrigger", "TorvoGate", "TorvoSpindra"}) {
        const std::string path = std::string(TORVO_VST_DIR) + "/" + name + ".so";
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        EXPECT_NE(dlsym(library, "VSTPluginMain"), nullptr);
        EXPECT_EQ(dlsym(library, "_ZN6HALCYR21RegisterPluginFactoryEPFPNS_7IPluginEPNS_5IHostEE"), nullptr);
        EXPECT_EQ(dlsym(library, "CreateTorvoGate"), nullptr);
        dlclose(library);
    }
}

}  // namespace
