// Modal loops that run inside a plug-in's own code, and the host's requests that must not run
// under them.
//
// A warning box or a file dialog that an editor's handler shows runs JUCE's message loop inside
// that handler until the user dismisses it. Everything else is delivered meanwhile, the host's
// effEditClose and effClose among them (on Linux the host's thread hands them to the message
// thread, which takes them up inside the loop; on Windows the host's own window messages reach
// its window procedures through the loop). Deleting the editor there, or the plug-in after it,
// would leave the handler, and the plug-in code it called, running on freed objects once the
// loop returns. So the framework deletes editors only through RunOutsideModalLoops, and every
// modal loop that plug-in code opens is marked with a ModalLoopScope (ShowErrorBox and
// ChooseFile do it themselves).
#pragma once

#include <functional>

namespace HALCYR {

// JUCE's message thread only. Marks a modal loop run by the code that creates the scope (a box
// or a dialog shown from a handler, not one handed over from another thread) for as long as the
// scope lives. Scopes nest.
class ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};

// Message thread: whether a ModalLoopScope is open on it now. False on every other thread.
bool InsideModalLoop();

// Message thread: whether work given to RunOutsideModalLoops waits for the open loops to end.
// A box or a dialog asked for meanwhile (the handler going on after its first box ended) is
// not shown at all and counts as dismissed: a new loop would hold the waiting work up for as
// long as nobody answers it.
bool WorkWaitsForModalLoops();

// Any thread. Runs `work` on JUCE's message thread at a moment when no ModalLoopScope is open.
// When one is, every open modal loop is ended as if the user had dismissed or cancelled it, and
// `work` runs once the code that opened them has returned to the message thread's own loop (a
// further box it shows on the way is ended too). From any thread but the message thread the
// caller waits for that, as RunOnMessageThread does, and an exception thrown by `work` is
// thrown again to it. On the message thread inside a modal loop (a Windows host that closes
// from one of its window procedures) the caller cannot wait: the call returns at once and
// `work` runs later. Answers whether `work` has run before the return. Does nothing, answering
// false, while JUCE's GUI side is down.
bool RunOutsideModalLoops(const std::function<void()>& work);

}  // namespace HALCYR
