// JackCycleClock where there is no JACK (Windows): there is never a server to watch, and the
// ports open on WinMM, whose connections carry messages as soon as openPort returns.
#include "JackCycleClock.h"

std::shared_ptr<JackCycleClock> JackCycleClock::Acquire() { return nullptr; }

JackCycleClock::~JackCycleClock() = default;

bool JackCycleClock::Connected(const std::string&, const std::string&) { return false; }

JackCycleClock::Connection JackCycleClock::WaitUntilConnected(const std::string&, const std::string&)
{
    return Connection::live;
}

bool JackCycleClock::WaitForCycles() { return true; }
