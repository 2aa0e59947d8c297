#include "GuiRuntime.h"

#include <cxxabi.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

// JUCE's X11 declarations, for the connection its windows live on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowManagerAtoms.h"

// This library's handle for the C++ runtime's registrations.
extern "C" void* __dso_handle;

namespace juce {
// Defined by juce_events for every platform, declared in no public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace HALCYR {

namespace {

// The GUI side's holds and the GUI thread's phases, ordered between threads by guiLock. It is
// never held while a thread waits for the GUI thread to start or to end, nor while work is
// handed to it: the GUI thread itself releases the last hold when an instance is deleted inside
// one of its messages, and its last messages, delivered while it ends, may delete instances.
// On the heap: at an exit the halted GUI thread waits on them for ever, and a condition
// variable's destructor waits for its waiters. Freed at an unload, when no thread of ours is left.
struct GuiSync {
    std::mutex lock;
    std::condition_variable changed;
};
GuiSync* const sync = new GuiSync();
std::mutex& guiLock = sync->lock;
std::condition_variable& guiChanged = sync->changed;
enum class Phase { down, starting, up, stopping };
Phase phase = Phase::down;
int holds = 0;
// On the heap and never destroyed while it may run: a static std::thread still joinable when the
// process exits or the library unloads ends the process with std::terminate.
std::thread* guiThread = nullptr;
std::thread::id guiThreadId;
bool guiEnded = false;    // the GUI thread's last step, under guiLock
bool endsItself = false;  // the last hold went on the GUI thread: it marks the GUI side down itself
bool exiting = false;  // the process is exiting: no more holds
bool halted = false;   // the GUI thread has halted for the exit

std::atomic<bool> stopRequested{false};  // set on the message thread by the last release's request
// Set once the last release's request is posted. JUCE's post still takes the queue's lock after
// it woke the GUI thread, so the queue must outlive that call: the GUI thread shuts JUCE down (and
// deletes the queue) only after this.
std::atomic<bool> stopPosted{false};

// glibc's dlclose does not unload a library while some thread still has a thread_local
// destructor of that library to run. The GUI thread registers one as it starts (as a thread_local
// object of this library would, without the object): from then until it has ended, its last code
// of ours returned, the library stays mapped whatever the host unloads.
void LibraryMayUnloadNow(void*) {}

void KeepLibraryMappedWhileThisThreadRuns() { abi::__cxa_thread_atexit(&LibraryMayUnloadNow, nullptr, &__dso_handle); }

struct FreesGuiSyncAtUnload {
    ~FreesGuiSyncAtUnload()
    {
        if (guiThread == nullptr && !halted)
            delete sync;
    }
} freesGuiSyncAtUnload;

bool OnGuiThread() { return guiThread != nullptr && std::this_thread::get_id() == guiThreadId; }

// Message thread. An Xlib call that waits for a reply reads every event that arrived before it
// into Xlib's own queue; the socket is then empty, so waiting for it to become readable would
// leave those events (an Expose after our own reparenting, say) undelivered until the next
// unrelated wake-up. Hand them to JUCE's X handler instead.
bool DeliverQueuedXEvents()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || XEventsQueued(display, QueuedAlready) == 0)
        return false;
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
    return true;
}

// Message thread. Sleeps until one of JUCE's file descriptors (its message queue, the X
// connection) has input, or a second has passed. JUCE's own blocking dispatch is not used: after
// a modal loop ran inside one of its callbacks it can take the outer dispatch for one that
// delivered nothing and go back to sleep, missing what the modal loop changed (the request to
// stop, for one).
void WaitForInput()
{
    std::vector<pollfd> watched;
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        watched.push_back(pollfd{fd, POLLIN, 0});
    poll(watched.data(), static_cast<nfds_t>(watched.size()), 1000);
}

void RunGuiThread(std::promise<void>* ready)
{
    pthread_setname_np(pthread_self(), "Torvo GUI");
    KeepLibraryMappedWhileThisThreadRuns();
    juce::initialiseJuce_GUI();
    ready->set_value();
    while (!stopRequested.load()) {
        if (juce::dispatchNextMessageOnSystemQueue(true) || DeliverQueuedXEvents())
            continue;
        WaitForInput();
    }
    // Bounded: a message that keeps posting itself must not hang the host's close.
    for (int i = 0; i < 10000 && (juce::dispatchNextMessageOnSystemQueue(true) || DeliverQueuedXEvents()); ++i) {
    }
    while (!stopPosted.load())
        std::this_thread::yield();
    juce::shutdownJuce_GUI();
    std::lock_guard<std::mutex> hold(guiLock);
    guiEnded = true;
    if (endsItself) {
        endsItself = false;
        phase = Phase::down;
    }
    guiChanged.notify_all();
}

// guiLock held. The thread of an earlier GUI side that has ended (itself, or asked by the last
// release) has returned or is about to: joined, so that a new one can start.
void JoinEndedGuiThread()
{
    if (guiThread == nullptr || !guiEnded)
        return;
    guiThread->join();
    delete guiThread;
    guiThread = nullptr;
}

// guiLock held through `hold`, released while the GUI thread starts. Phase starting to up.
void StartGuiThread(std::unique_lock<std::mutex>& hold)
{
    JoinEndedGuiThread();
    stopRequested.store(false);
    stopPosted.store(false);
    guiEnded = false;
    phase = Phase::starting;
    hold.unlock();
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    std::thread* thread = nullptr;
    try {
        thread = new std::thread(RunGuiThread, &ready);
    } catch (...) {
        hold.lock();
        phase = Phase::down;
        guiChanged.notify_all();
        throw;
    }
    started.wait();
    hold.lock();
    guiThread = thread;
    guiThreadId = thread->get_id();
    phase = Phase::up;
    guiChanged.notify_all();
}

// guiLock held through `hold`, released while the GUI thread ends; phase stopping to down.
void EndGuiThread(std::unique_lock<std::mutex>& hold)
{
    hold.unlock();
    // Posted, not run here: a modal loop on the GUI thread only ends from inside.
    juce::MessageManager::callAsync([] {
        stopRequested.store(true);
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    });
    stopPosted.store(true);
    hold.lock();
    guiChanged.wait(hold, [] { return guiEnded; });
    JoinEndedGuiThread();
    phase = Phase::down;
    guiChanged.notify_all();
}

// Message thread, at the exit: the last message the GUI thread ever delivers.
void HaltHere()
{
    std::unique_lock<std::mutex> hold(guiLock);
    halted = true;
    guiChanged.notify_all();
    for (;;)
        guiChanged.wait(hold);
}

}  // namespace

void AcquireGui()
{
    std::unique_lock<std::mutex> hold(guiLock);
    if (exiting)
        throw std::runtime_error("the process is exiting");
    if (OnGuiThread()) {
        // A host that creates an instance from inside a callback the GUI thread made: it cannot
        // wait for itself to end or start.
        if (phase != Phase::up)
            throw std::runtime_error("the GUI thread is ending");
        ++holds;
        return;
    }
    guiChanged.wait(hold, [] { return exiting || (phase != Phase::starting && phase != Phase::stopping); });
    if (exiting)
        throw std::runtime_error("the process is exiting");
    if (phase == Phase::down)
        StartGuiThread(hold);
    ++holds;
}

// On Linux every release on the GUI thread is inside one of JUCE's messages: the thread runs
// nothing of ours outside them.
void ReleaseGui(bool)
{
    std::unique_lock<std::mutex> hold(guiLock);
    // A GUI thread halted for the exit never ends: nothing to stop or wait for.
    if (holds == 0 || --holds > 0 || halted)
        return;
    phase = Phase::stopping;
    if (OnGuiThread()) {
        // Inside one of the GUI thread's own messages: it ends once that message has returned.
        endsItself = true;
        stopRequested.store(true);
        stopPosted.store(true);
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        return;
    }
    EndGuiThread(hold);
}

bool HaltGuiForExit(Deadline deadline)
{
    std::unique_lock<std::mutex> hold(guiLock);
    exiting = true;
    guiChanged.notify_all();
    if (OnGuiThread() || halted)
        return true;
    // A start or a stop in progress on another thread first ends (a stop ends the GUI thread).
    if (!guiChanged.wait_until(hold, deadline, [] { return phase == Phase::up || phase == Phase::down; }))
        return false;
    if (phase == Phase::down)
        return true;
    hold.unlock();
    const bool posted = juce::MessageManager::callAsync(&HaltHere);
    hold.lock();
    return posted && guiChanged.wait_until(hold, deadline, [] { return halted; });
}

bool GuiStopping() { return stopRequested.load(); }

// The deletion that still has to run after effClose returned runs on the GUI thread, which
// keeps the library mapped until it has ended (KeepsLibraryMapped): nothing to pin for good.
void KeepLibraryLoaded() {}

void ConnectToXServer()
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr) {
            CreateWindowManagerAtoms();
            // Screens found while there was no connection: none, and without one JUCE's windows
            // never get their repaint clock.
            if (attempt > 0)
                const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).refresh();
            return;
        }
        // Without a display JUCE made no window yet, so nothing refers to this instance.
        juce::XWindowSystem::deleteInstance();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CanShowWindows()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0' || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    ConnectToXServer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (system == nullptr || system->getDisplay() == nullptr)
        return false;
    // JUCE's windows and boxes place themselves on a screen it found; with none it dereferences
    // the missing one.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void RunOnMessageThread(const std::function<void()>& work)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return;
    if (manager->isThisTheMessageThread()) {
        work();
        return;
    }
    struct Call {
        const std::function<void()>* work;
        std::exception_ptr failure;
    } call{&work, nullptr};
    // An exception must not leave the message callback: JUCE would swallow it and the waiting
    // caller would never be released.
    manager->callFunctionOnMessageThread(
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            try {
                (*c->work)();
            } catch (...) {
                c->failure = std::current_exception();
            }
            return nullptr;
        },
        &call);
    if (call.failure)
        std::rethrow_exception(call.failure);
}

}  // namespace HALCYR
