// JUCE's GUI side on Windows. The host's user-interface thread is JUCE's message thread: it
// starts JUCE with the first VSTPluginMain, and its own message pump delivers JUCE's posted
// messages, timers, repaints and input (JUCE's windows and its hidden message window belong to
// that thread). No thread of our own runs here.
#include "GuiRuntime.h"

#include <windows.h>

#include <atomic>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {
// JUCE's hidden message window, defined in juce_events for Windows, declared in no public header.
extern HWND juce_messageWindowHandle;
}  // namespace juce

namespace HALCYR {

namespace {

std::atomic<bool> stopping{false};
bool started = false;  // host UI thread only

// The deliverable's own DLL, found from an address inside it: JUCE registers its window
// classes for this module (its default would be the host's executable, whose classes would
// outlive an unloaded plug-in).
HINSTANCE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

}  // namespace

void StartGui()
{
    if (started)
        return;
    stopping.store(false);
    juce::Process::setCurrentModuleInstanceHandle(ThisModule());
    juce::initialiseJuce_GUI();
    started = true;
}

void StopGui()
{
    if (!started)
        return;
    stopping.store(true);
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
    // JUCE deletes some components through posted messages; shutting down with them pending
    // crashes. Only JUCE's own queue is delivered here (the messages to its hidden message
    // window), never the host's. Bounded: a message that keeps posting itself must not hang
    // the host's close.
    MSG msg;
    for (int i = 0; i < 10000 && juce::juce_messageWindowHandle != nullptr &&
                    PeekMessageW(&msg, juce::juce_messageWindowHandle, 0, 0, PM_REMOVE);
         ++i)
        DispatchMessageW(&msg);
    juce::shutdownJuce_GUI();
    started = false;
}

// The host's calls arrive on its UI thread, which is the message thread: the work runs right
// here, and the MessageManagerLock it takes is granted at once. A host that calls from another
// thread gets the same: the work's lock then waits for the message thread.
void RunOnMessageThread(const std::function<void()>& work)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    work();
}

bool GuiStopping() { return stopping.load(); }

void KeepLibraryLoaded()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&KeepLibraryLoaded), &module);
}

// Windows has no display connection to make.
void ConnectToXServer() {}

}  // namespace HALCYR
