// JackCycleClock where there is no JACK (Windows): there is never a server to watch, and the
// ports open on WinMM, whose connections carry messages as soon as openPort returns.
#include "JackCycleClock.h"

std::shared_ptr<JackCycleClock> JackCycleClock::Acquire() { return nullptr; }

unsigned JackCycleClock::Deaths() { return 0; }

JackCycleClock::JackCycleClock(void* client, unsigned generation) : client(client), generation(generation) {}

JackCycleClock::~JackCycleClock() = default;

void JackCycleClock::OnShutdown(int, const char*, void*) {}

void JackCycleClock::ClearUp() {}

void JackCycleClock::FinishClearUp() {}

uint32_t JackCycleClock::FrameTime() { return 0; }

uint32_t JackCycleClock::Period() { return 0; }

int JackCycleClock::Connect(const std::string&, const std::string&) { return -1; }

int JackCycleClock::Disconnect(const std::string&, const std::string&) { return -1; }

bool JackCycleClock::WaitForCycles(unsigned) { return true; }
