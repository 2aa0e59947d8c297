// JUCE's GUI side and the thread it runs on.
//
// On Windows the host's own message pump drives JUCE on the host's UI thread. On Linux nothing
// in a host drives JUCE's message loop (hosts differ in whether and how often they send
// effEditIdle, and some never do), so the framework runs JUCE on a thread of its own, the GUI
// thread: it starts JUCE's GUI side, is JUCE's message thread from then on, and delivers posted
// messages, timers, repaints and X input until it shuts JUCE down again. Every JUCE component
// is created, used and deleted on it; other threads hand work over and never run JUCE window
// code themselves. The GUI side lives exactly while at least one instance of the deliverable
// lives (AcquireGui, ReleaseGui), whatever threads the host makes and closes them on.
//
// While the GUI side is up the library stays loaded (on Linux for as long as the GUI thread runs,
// on Windows through a reference of its own while JUCE is up): a host that unloads it with an
// instance still open (Qtractor's scanner does) leaves that instance, the GUI side and everything
// they run on code that is still there, and gets the same library back when it loads it again.
// Such an instance lives until the process exits; then PluginEntry.cpp closes it
// (HaltGuiForExit).
//
// effEditOpen and effEditClose hand their work to the GUI thread and wait for it (that is also
// what JUCE's MessageManagerLock would do from another thread). A modal loop on the GUI thread
// delivers the handed-over work too, so an open box does not hold them up. What could: a host
// that holds one of its own locks while calling effEditOpen or effEditClose and takes the same
// lock in its audioMaster callback, which the editor calls from the GUI thread (automation from
// a knob being dragged at that moment).
#pragma once

#include <chrono>
#include <functional>

namespace HALCYR {

using Deadline = std::chrono::steady_clock::time_point;

// VSTPluginMain, on whatever thread the host creates instances on. Holds JUCE's GUI side up: the
// first hold starts it and returns once it is up; a hold taken while the last release is still
// stopping it waits for that stop to end and starts it again. Throws when the GUI side cannot be
// started (also for a hold asked for on a GUI thread that is ending), or once the process is
// exiting (HaltGuiForExit).
void AcquireGui();

// Any thread (the last effClose, a creation that failed). The release of the last hold stops the
// GUI side: it asks the GUI thread to end any modal loop, deliver what is still queued (JUCE
// deletes some components through posted messages, and shutting down with them pending crashes),
// shut JUCE's GUI side down and end, and returns when it has ended. Released inside one of JUCE's
// messages (`insideJuceMessage`: an instance whose deletion waited for a modal loop to end), JUCE
// cannot be shut down under its own dispatch: on Linux the GUI thread ends once that message has
// returned, and a hold taken meanwhile waits for it; on Windows JUCE stays up until a later last
// release. Holds and releases are ordered between threads by one lock, never held while work is
// handed to the message thread, so the message thread's own last messages may release or take
// holds.
void ReleaseGui(bool insideJuceMessage = false);

// The thread that exits the process (exit(), the end of main) while instances are still open:
// no hold is granted from now on, and the GUI thread is halted for good inside one of its
// messages. It then runs nothing further, so JUCE, whose statics the exit is destroying in an
// order nobody chose (JUCE makes many of them lazily, after this library registered anything),
// is not touched again: its windows stay as they are until the process has gone. Answers
// whether the GUI thread has halted by `deadline` (also true without a GUI thread, and on the GUI
// thread itself, which then is the one exiting and never returns to its loop). One that has not,
// because it is blocked where no message reaches it, is left as it is. On Windows it answers
// false: by the time a DLL's exit handlers run Windows has ended every other thread (one of them
// may have died holding a plug-in's lock) and holds the loader's lock, so nothing is closed.
bool HaltGuiForExit(Deadline deadline);

// Any thread. Runs `work` on JUCE's message thread and returns when it has finished (at once
// when called there); an exception thrown by `work` is thrown again to the caller. Does
// nothing while the GUI side is down. The calling thread waits: it must hold no lock that
// anything running on the message thread could wait for. On Windows `work` runs on the calling
// thread, which is the host's UI thread and so JUCE's message thread; a MessageManagerLock
// that `work` takes there is granted at once (from any other thread it waits for the message
// thread, as JUCE's lock does).
void RunOnMessageThread(const std::function<void()>& work);

// Any thread: the deliverable's library stays loaded until the process ends, whatever the host
// unloads (for an instance whose deletion still has to run after effClose returned). On Linux the
// GUI thread keeps the library mapped for as long as it runs, which covers that deletion.
void KeepLibraryLoaded();

// Message thread: true from the moment the last release asked the GUI thread to end.
bool GuiStopping();

// Message thread: whether JUCE can show a window now, connecting to the X server first if it is
// not yet (ConnectToXServer). False without a reachable X server (DISPLAY unset, the server gone)
// or with JUCE's GUI side down; always true on Windows while the GUI side is up. JUCE itself would
// connect to ":0.0" when DISPLAY is unset; a host started without one has no screen of its own.
bool CanShowWindows();

// Message thread, before JUCE's first window: connects JUCE to the X server, trying again when
// the server refuses for a moment. JUCE connects once (with one immediate second attempt) and
// then stays without a display for good; a busy server (Xvfb with many clients connecting)
// answers a connect with EAGAIN now and then. Does nothing once connected, and on Windows.
void ConnectToXServer();

}  // namespace HALCYR
