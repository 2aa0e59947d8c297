#include "GuiRuntime.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <exception>
#include <future>
#include <thread>
#include <vector>

// JUCE's X11 declarations, for the connection its windows live on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowManagerAtoms.h"

namespace juce {
// Defined by juce_events for every platform, declared in no public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace HALCYR {

namespace {

std::thread guiThread;                  // host UI thread only
std::atomic<bool> stopRequested{false};  // set on the message thread by StopGui's request
// Set by StopGui once its request is posted. JUCE's post still takes the queue's lock after it
// woke the GUI thread, so the queue must outlive that call: the GUI thread shuts JUCE down (and
// deletes the queue) only after this.
std::atomic<bool> stopPosted{false};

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
}

}  // namespace

void StartGui()
{
    if (guiThread.joinable())
        return;
    stopRequested.store(false);
    stopPosted.store(false);
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    guiThread = std::thread(RunGuiThread, &ready);
    started.wait();
}

void StopGui()
{
    if (!guiThread.joinable())
        return;
    // Posted, not run here: a modal loop on the GUI thread only ends from inside.
    juce::MessageManager::callAsync([] {
        stopRequested.store(true);
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    });
    stopPosted.store(true);
    guiThread.join();
}

bool GuiStopping() { return stopRequested.load(); }

void KeepLibraryLoaded()
{
    // The library this function lives in, opened once more and marked never to be unloaded.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &self) == 0 || self.dli_fname == nullptr)
        return;
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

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
