#include "JackCycleClock.h"

#include "MidiApi.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <jack/jack.h>

namespace {

jack_client_t* Client(void* client)
{
    return static_cast<jack_client_t*>(client);
}

}  // namespace

std::shared_ptr<JackCycleClock> JackCycleClock::Acquire()
{
    static std::mutex lock;
    static std::weak_ptr<JackCycleClock> shared;
    std::lock_guard<std::mutex> guard(lock);
    if (auto clock = shared.lock())
        return clock;
    jack_status_t status;
    jack_client_t* client = jack_client_open(JackClientName("torvo-cycle-clock").c_str(), JackNoStartServer, &status);
    if (client == nullptr)
        return nullptr;
    std::shared_ptr<JackCycleClock> clock(new JackCycleClock(client));
    shared = clock;
    return clock;
}

JackCycleClock::~JackCycleClock()
{
    // The last holder is a port whose client has just closed, and the server tells every other
    // client so on that client's notification thread, under a lock of libjack's that is global
    // to the process. jack_client_close cancels its own client's notification thread
    // asynchronously and then takes that lock: cancelled while handling the news, the thread
    // leaves the lock held for ever and the close never returns (jackd 1.9.21; seen under
    // load). Two cycles give the thread time to be done with it first.
    WaitForCycles();
    jack_client_close(Client(client));
}

bool JackCycleClock::Connected(const std::string& targetPort, const std::string& suffix)
{
    jack_port_t* port = jack_port_by_name(Client(client), targetPort.c_str());
    if (port == nullptr)
        return false;
    const char** connections = jack_port_get_all_connections(Client(client), port);
    bool found = false;
    for (const char** name = connections; name != nullptr && *name != nullptr && !found; ++name) {
        const size_t length = std::strlen(*name);
        found = length > suffix.size() && std::memcmp(*name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
    }
    jack_free(connections);
    return found;
}

namespace {

struct CycleTiming {
    jack_nframes_t period;
    std::chrono::microseconds periodTime;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::microseconds poll;
};

// Ten periods from now, at least 50 ms; false when the server reports no period.
bool Timing(jack_client_t* c, CycleTiming& timing)
{
    timing.period = jack_get_buffer_size(c);
    const jack_nframes_t rate = jack_get_sample_rate(c);
    if (timing.period == 0 || rate == 0)
        return false;
    timing.periodTime = std::chrono::microseconds(1000000LL * timing.period / rate);
    timing.deadline = std::chrono::steady_clock::now() +
                      std::max<std::chrono::microseconds>(10 * timing.periodTime, std::chrono::milliseconds(50));
    timing.poll = std::max<std::chrono::microseconds>(timing.periodTime / 8, std::chrono::microseconds(100));
    return true;
}

// Until the frame time of the current cycle's start, kept by the server in shared memory,
// has moved two periods on; false at the deadline.
bool WaitForTwoCycleStarts(jack_client_t* c, const CycleTiming& timing)
{
    const jack_nframes_t seen = jack_last_frame_time(c);
    while (static_cast<jack_nframes_t>(jack_last_frame_time(c) - seen) < 2 * timing.period) {
        if (std::chrono::steady_clock::now() >= timing.deadline)
            return false;
        std::this_thread::sleep_for(timing.poll);
    }
    return true;
}

}  // namespace

JackCycleClock::Connection JackCycleClock::WaitUntilConnected(const std::string& targetPort,
                                                              const std::string& ourPortName)
{
    jack_client_t* c = Client(client);
    CycleTiming timing;
    if (!Timing(c, timing))
        return Connection::stalled;

    const std::string suffix = ":" + ourPortName;
    while (!Connected(targetPort, suffix)) {
        if (std::chrono::steady_clock::now() >= timing.deadline)
            return Connection::notConnected;
        std::this_thread::sleep_for(timing.poll);
    }
    return WaitForTwoCycleStarts(c, timing) ? Connection::live : Connection::stalled;
}

bool JackCycleClock::WaitForCycles()
{
    jack_client_t* c = Client(client);
    CycleTiming timing;
    return Timing(c, timing) && WaitForTwoCycleStarts(c, timing);
}
