#include "JackCycleClock.h"

#include "DebugPrintf.h"
#include "MidiApi.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <jack/jack.h>

namespace {

jack_client_t* Client(void* client)
{
    return static_cast<jack_client_t*>(client);
}

// Serialises the opening of clients, the clean-up after a server went away and the failed
// attempts' pause.
std::mutex acquireLock;
std::weak_ptr<JackCycleClock> current;
bool lastAttemptFailed = false;
std::chrono::steady_clock::time_point lastAttempt;
constexpr std::chrono::milliseconds kRetryPause{100};

std::atomic<unsigned> deaths{0};
// From a server's going away until libjack has freed the clients it left.
std::atomic<bool> clearingUp{false};
// No client is opened for this long after a server went away. libjack frees the dead clients
// of the whole process at the next opening, also those of another library in the process (the
// other Virus plug-in, a host's own) whose notification of the death has not run yet: that
// library would go on using clients libjack has freed. Every library hears of the death
// within milliseconds.
constexpr std::chrono::milliseconds kClearUpDelay{500};
std::atomic<std::chrono::steady_clock::time_point> lastDeath{};

// The thread that clears up after a server that went away. Made with new and never destroyed
// with the library: a process that exits with it unjoined must not end in std::terminate. Every
// port's destructor joins it, so no thread of ours runs once the last port has gone.
std::mutex clearerLock;
std::condition_variable clearerWake;
bool clearerToFinish = false;
std::thread* clearer = nullptr;

// libjack keeps no lock around a client's requests: two threads asking through one client at
// once garble the exchange. The clock's client is shared by every port of the library.
std::mutex requestLock;

}  // namespace

std::shared_ptr<JackCycleClock> JackCycleClock::Acquire()
{
    if (clearingUp.load())
        return nullptr;
    std::lock_guard<std::mutex> guard(acquireLock);
    if (auto clock = current.lock(); clock && !clock->Gone())
        return clock;
    const auto now = std::chrono::steady_clock::now();
    if (clearingUp.load() || (lastAttemptFailed && now - lastAttempt < kRetryPause) ||
        (deaths.load() != 0 && now - lastDeath.load() < kClearUpDelay))
        return nullptr;
    lastAttempt = now;
    jack_status_t status;
    jack_client_t* client = jack_client_open(JackClientName("torvo-cycle-clock").c_str(), JackNoStartServer, &status);
    lastAttemptFailed = client == nullptr;
    if (client == nullptr)
        return nullptr;
    std::shared_ptr<JackCycleClock> clock(new JackCycleClock(client, deaths.load()));
    jack_on_info_shutdown(
        client, [](jack_status_t code, const char* reason, void* self) { OnShutdown(code, reason, self); }, clock.get());
    current = clock;
    return clock;
}

unsigned JackCycleClock::Deaths()
{
    return deaths.load();
}

JackCycleClock::JackCycleClock(void* client, unsigned generation) : client(client), generation(generation)
{
    uses.Open();
}

JackCycleClock::~JackCycleClock()
{
    // A client of a server that went away belongs to libjack's clean-up, not to us.
    if (gone.load())
        return;
    // The last holder is a port whose client has just closed, and the server tells every other
    // client so on that client's notification thread, under a lock of libjack's that is global
    // to the process. jack_client_close cancels its own client's notification thread
    // asynchronously and then takes that lock: cancelled while handling the news, the thread
    // leaves the lock held for ever and the close never returns (jackd 1.9.21; seen under
    // load). Two cycles give the thread time to be done with it first.
    WaitForCycles();
    std::lock_guard<std::mutex> guard(requestLock);
    jack_client_close(Client(client));
}

void JackCycleClock::OnShutdown(int, const char* reason, void* self)
{
    auto* clock = static_cast<JackCycleClock*>(self);
    DebugPrintf("JACK server went away: %s\n", reason != nullptr ? reason : "");
    lastDeath.store(std::chrono::steady_clock::now());
    deaths.fetch_add(1);
    clock->gone.store(true);
    FinishClearUp();  // after an earlier server: long done
    clearingUp.store(true);
    // Not here: a client opened on libjack's notification thread would close this very client,
    // whose notification thread it is, and wait for itself. The clearing thread holds the
    // clock (null when it is being destroyed: then nobody uses it).
    std::lock_guard<std::mutex> guard(clearerLock);
    clearerToFinish = false;
    clearer = new std::thread([held = clock->weak_from_this().lock()] {
        if (held)
            held->uses.Close();
        bool waited;
        {
            std::unique_lock<std::mutex> wait(clearerLock);
            waited = !clearerWake.wait_for(wait, kClearUpDelay, [] { return clearerToFinish; });
        }
        // Asked to finish early (the ports are going): the next opening frees the dead
        // clients instead.
        if (waited)
            ClearUp();
        clearingUp.store(false);
    });
}

void JackCycleClock::FinishClearUp()
{
    std::unique_lock<std::mutex> guard(clearerLock);
    if (clearer == nullptr)
        return;
    clearerToFinish = true;
    clearerWake.notify_all();
    std::thread* finishing = clearer;
    clearer = nullptr;
    guard.unlock();
    finishing->join();
    delete finishing;
}

void JackCycleClock::ClearUp()
{
    std::lock_guard<std::mutex> guard(acquireLock);
    // libjack frees the dead clients in here, whether or not a new server answers.
    jack_client_t* probe = jack_client_open(JackClientName("torvo-clear-up").c_str(), JackNoStartServer, nullptr);
    if (probe != nullptr)
        jack_client_close(probe);
    lastAttemptFailed = false;
}

uint32_t JackCycleClock::FrameTime()
{
    return jack_last_frame_time(Client(client));
}

uint32_t JackCycleClock::Period()
{
    return jack_get_buffer_size(Client(client));
}

int JackCycleClock::Connect(const std::string& source, const std::string& destination)
{
    std::lock_guard<std::mutex> guard(requestLock);
    return jack_connect(Client(client), source.c_str(), destination.c_str());
}

int JackCycleClock::Disconnect(const std::string& source, const std::string& destination)
{
    std::lock_guard<std::mutex> guard(requestLock);
    return jack_disconnect(Client(client), source.c_str(), destination.c_str());
}

bool JackCycleClock::WaitForCycles(unsigned count)
{
    uint32_t start = 0, period = 0, rate = 0;
    if (!Use([&] {
            start = FrameTime();
            period = Period();
            rate = jack_get_sample_rate(Client(client));
        }) ||
        period == 0 || rate == 0)
        return false;
    const auto periodTime = std::chrono::microseconds(1000000LL * period / rate);
    const auto poll = std::max<std::chrono::microseconds>(periodTime / 8, std::chrono::microseconds(100));
    uint32_t last = start;
    auto progressed = std::chrono::steady_clock::now();
    for (;;) {
        uint32_t now = 0;
        if (!Use([&] { now = FrameTime(); }))
            return false;
        if (static_cast<uint32_t>(now - start) >= count * period)
            return true;
        const auto time = std::chrono::steady_clock::now();
        if (now != last) {
            last = now;
            progressed = time;
        } else if (time - progressed >= kStallTime) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
}
