// What a Windows host sees of a deliverable's DLL before it calls anything: exactly one export,
// VSTPluginMain, undecorated; imports of system DLLs only (no mingw runtime DLL beside it); and
// a library that unloads again after its instances closed, leaving no thread behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "DeliverablePaths.h"
#include "HeadlessHost.h"

namespace {

const char* const deliverables[] = {TORVO_DELIVERABLE_NAMES};

std::string PathOf(const std::string& name) { return std::string(TORVO_VST_DIR) + "/" + name + TORVO_PLUGIN_SUFFIX; }

// The mapped image's directory `entry`, or null.
const BYTE* Directory(HMODULE module, int entry, DWORD* size)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& d = nt->OptionalHeader.DataDirectory[entry];
    *size = d.Size;
    return d.VirtualAddress != 0 ? base + d.VirtualAddress : nullptr;
}

std::vector<std::string> ExportedNames(HMODULE module)
{
    DWORD size = 0;
    const auto* dir = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT, &size));
    std::vector<std::string> names;
    if (dir == nullptr)
        return names;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* rvas = reinterpret_cast<const DWORD*>(base + dir->AddressOfNames);
    for (DWORD i = 0; i < dir->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + rvas[i]));
    // Exports by ordinal alone would not show among the names.
    EXPECT_EQ(dir->NumberOfFunctions, dir->NumberOfNames);
    return names;
}

std::vector<std::string> ImportedDlls(HMODULE module)
{
    DWORD size = 0;
    const auto* desc =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT, &size));
    std::vector<std::string> dlls;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    for (; desc != nullptr && desc->Name != 0; ++desc)
        dlls.emplace_back(reinterpret_cast<const char*>(base + desc->Name));
    return dlls;
}

std::set<DWORD> ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    std::set<DWORD> threads;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
    return threads;
}

// The threads running now that did not run at `before`: what a deliverable would leave behind.
// Counting alone misleads: a thread that ran at `before` may end meanwhile (googletest's own
// watcher of a thread that has since ended, say).
std::vector<DWORD> ThreadsStartedSince(const std::set<DWORD>& before)
{
    std::vector<DWORD> started;
    for (DWORD id : ThreadsOfThisProcess())
        if (before.count(id) == 0)
            started.push_back(id);
    return started;
}

TEST(DllShape, OnlyVSTPluginMainIsExportedAndOnlySystemDllsAreImported)
{
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const char* name : deliverables) {
        // Mapped without running anything: no DllMain, no static initialiser.
        HMODULE module = LoadLibraryExA(PathOf(name).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(module, nullptr) << name << ": error " << GetLastError();
        EXPECT_EQ(ExportedNames(module), std::vector<std::string>{"VSTPluginMain"}) << name;
        const auto imports = ImportedDlls(module);
        EXPECT_FALSE(imports.empty()) << name;
        for (const std::string& dll : imports) {
            std::string lower = dll;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            for (const char* runtime : {"libstdc++", "libgcc", "libwinpthread", "libpng", "libjpeg", "zlib"})
                EXPECT_EQ(lower.find(runtime), std::string::npos) << name << " imports " << dll;
            const std::string inSystem = std::string(system) + "\\" + dll;
            EXPECT_NE(GetFileAttributesA(inSystem.c_str()), INVALID_FILE_ATTRIBUTES)
                << name << " imports " << dll << ", which is no system DLL";
        }
        FreeLibrary(module);
    }
}

TEST(DllShape, EveryDeliverableUnloadsAfterItsInstancesClosed)
{
    for (const char* name : deliverables) {
        const std::string path = PathOf(name);
        // Warm up once: the system loads DLLs of its own for good on first use.
        torvohost::LoadedPlugin::Load(path);
        const std::set<DWORD> threads = ThreadsOfThisProcess();
        for (int round = 0; round < 5; ++round) {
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
        EXPECT_EQ(GetModuleHandleA((std::string(name) + TORVO_PLUGIN_SUFFIX).c_str()), nullptr) << name << " is still loaded";
        EXPECT_EQ(ThreadsStartedSince(threads).size(), 0u) << name << " left threads running";
    }
}

}  // namespace
