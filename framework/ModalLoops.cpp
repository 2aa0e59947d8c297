#include "ModalLoops.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace HALCYR {

namespace {

// One request waiting for the message thread to be outside every modal loop of ours.
struct Request {
    explicit Request(const std::function<void()>& w) : work(w) {}
    std::function<void()> work;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
};

// Message thread only.
int openScopes = 0;
std::vector<std::shared_ptr<Request>> postponed;

// Message thread.
void EndOpenModalLoops()
{
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
        modal->cancelAllModalComponents();
}

// Message thread.
void Attempt(const std::shared_ptr<Request>& request)
{
    if (openScopes > 0) {
        // Inside a loop that one of our handlers opened: end it and wait until its scope closes.
        EndOpenModalLoops();
        postponed.push_back(request);
        return;
    }
    try {
        request->work();
    } catch (...) {
        request->failure = std::current_exception();
    }
    std::lock_guard<std::mutex> hold(request->lock);
    request->done = true;
    request->finished.notify_all();
}

}  // namespace

ModalLoopScope::ModalLoopScope() { ++openScopes; }

ModalLoopScope::~ModalLoopScope()
{
    if (--openScopes > 0 || postponed.empty())
        return;
    // The handler that opened the loop may still go on (and open another one): the requests are
    // posted, so they are taken up by the next loop that runs, the message thread's own once the
    // handler has returned.
    std::vector<std::shared_ptr<Request>> again;
    again.swap(postponed);
    for (auto& request : again)
        juce::MessageManager::callAsync([request] { Attempt(request); });
}

bool InsideModalLoop()
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread() && openScopes > 0;
}

bool WorkWaitsForModalLoops()
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread() && !postponed.empty();
}

bool RunOutsideModalLoops(const std::function<void()>& work)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return false;
    auto request = std::make_shared<Request>(work);
    if (manager->isThisTheMessageThread()) {
        Attempt(request);
        if (request->failure)
            std::rethrow_exception(request->failure);
        return request->done;
    }
    if (!juce::MessageManager::callAsync([request] { Attempt(request); }))
        return false;
    std::unique_lock<std::mutex> hold(request->lock);
    request->finished.wait(hold, [&] { return request->done; });
    if (request->failure)
        std::rethrow_exception(request->failure);
    return true;
}

}  // namespace HALCYR
