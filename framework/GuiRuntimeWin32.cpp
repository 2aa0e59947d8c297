// JUCE's GUI side on Windows. The host's user-interface thread is JUCE's message thread: it
// starts JUCE with the first VSTPluginMain, and its own message pump delivers JUCE's posted
// messages, timers, repaints and input (JUCE's windows and its hidden message window belong to
// that thread). No thread of our own runs here.
#include "GuiRuntime.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce {
// JUCE's hidden message window, defined in juce_events for Windows, declared in no public header.
extern HWND juce_messageWindowHandle;
}  // namespace juce

namespace HALCYR {

namespace {

// Holds and JUCE's state, ordered between the host's threads.
std::mutex guiLock;
int holds = 0;
bool started = false;
bool exiting = false;
std::atomic<bool> stopping{false};
// While JUCE is up its windows' procedures, its timer thread and its hidden message window live
// in this DLL: a reference of our own keeps it loaded, so a host that frees the library with an
// instance still open leaves them on code that is still there, and gets the same DLL back when it
// loads it again. Released when JUCE has shut down, inside a call of the host's, which holds a
// reference of its own for as long as it calls.
HMODULE ownReference = nullptr;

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

// guiLock held.
void StartGui()
{
    if (started)
        return;
    stopping.store(false);
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThisModule), &ownReference);
    juce::Process::setCurrentModuleInstanceHandle(ThisModule());
    juce::initialiseJuce_GUI();
    started = true;
}

// guiLock held. Answers the reference to give up once the lock is released.
HMODULE StopGui()
{
    if (!started)
        return nullptr;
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
    HMODULE reference = ownReference;
    ownReference = nullptr;
    return reference;
}

}  // namespace

void AcquireGui()
{
    std::lock_guard<std::mutex> hold(guiLock);
    if (exiting)
        throw std::runtime_error("the process is exiting");
    StartGui();
    ++holds;
}

void ReleaseGui(bool insideJuceMessage)
{
    HMODULE reference = nullptr;
    {
        std::lock_guard<std::mutex> hold(guiLock);
        // Inside one of JUCE's messages, shutting JUCE down would pull its dispatch out from under
        // itself: it stays up until a later last release.
        if (holds == 0 || --holds > 0 || insideJuceMessage || exiting)
            return;
        reference = StopGui();
    }
    if (reference != nullptr)
        FreeLibrary(reference);
}

// At the process's end Windows has already ended every other thread (one of them may have died
// holding a plug-in's lock), and this runs under the loader's lock: nothing is halted or
// deleted, the process ends around it.
bool HaltGuiForExit(Deadline)
{
    std::lock_guard<std::mutex> hold(guiLock);
    exiting = true;
    return false;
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

bool CanShowWindows() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

}  // namespace HALCYR
