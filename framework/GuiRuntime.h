// JUCE's GUI side and the thread it runs on.
//
// On Windows the host's own message pump drives JUCE on the host's UI thread. On Linux nothing
// in a host drives JUCE's message loop (hosts differ in whether and how often they send
// effEditIdle, and some never do), so the framework runs JUCE on a thread of its own, the GUI
// thread: it starts JUCE's GUI side, is JUCE's message thread from then on, and delivers posted
// messages, timers, repaints and X input until it shuts JUCE down again. Every JUCE component
// is created, used and deleted on it; other threads hand work over and never run JUCE window
// code themselves. The GUI side lives exactly while at least one instance of the deliverable
// lives.
//
// effEditOpen and effEditClose hand their work to the GUI thread and wait for it (that is also
// what JUCE's MessageManagerLock would do from another thread). A modal loop on the GUI thread
// delivers the handed-over work too, so an open box does not hold them up. What could: a host
// that holds one of its own locks while calling effEditOpen or effEditClose and takes the same
// lock in its audioMaster callback, which the editor calls from the GUI thread (automation from
// a knob being dragged at that moment).
#pragma once

#include <functional>

namespace HALCYR {

// Host UI thread (the first VSTPluginMain). Starts the GUI thread and returns once JUCE's GUI
// side is up on it.
void StartGui();

// Host UI thread (the last effClose). Asks the GUI thread to end any modal loop, deliver what is
// still queued (JUCE deletes some components through posted messages, and shutting down with
// them pending crashes), shut JUCE's GUI side down and end; returns when it has ended.
void StopGui();

// Any thread. Runs `work` on JUCE's message thread and returns when it has finished (at once
// when called there); an exception thrown by `work` is thrown again to the caller. Does
// nothing while the GUI side is down. The calling thread waits: it must hold no lock that
// anything running on the message thread could wait for. On Windows `work` runs on the calling
// thread, which is the host's UI thread and so JUCE's message thread; a MessageManagerLock
// that `work` takes there is granted at once (from any other thread it waits for the message
// thread, as JUCE's lock does).
void RunOnMessageThread(const std::function<void()>& work);

// Any thread: the deliverable's library stays loaded until the process ends, whatever the host
// unloads (for an instance whose deletion still has to run after effClose returned).
void KeepLibraryLoaded();

// Message thread: true from the moment StopGui asked the GUI thread to end.
bool GuiStopping();

// Message thread, before JUCE's first window: connects JUCE to the X server, trying again when
// the server refuses for a moment. JUCE connects once (with one immediate second attempt) and
// then stays without a display for good; a busy server (Xvfb with many clients connecting)
// answers a connect with EAGAIN now and then. Does nothing once connected, and on Windows.
void ConnectToXServer();

}  // namespace HALCYR
