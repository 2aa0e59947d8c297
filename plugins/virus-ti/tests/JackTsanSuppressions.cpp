// ThreadSanitizer suppressions for the tests that talk over JACK, built into them.
//
// libjack's ring buffer (RtMidi's JACK output queue) is lock-free: its writer and reader
// order their accesses with memory barriers inside the uninstrumented libjack, which
// ThreadSanitizer cannot see, so the memcpy calls on both sides look like a race. Only reports
// with a ring buffer function on a stack are dropped; our own code stays checked.
// libjack's own threads of clients whose server went away are left running: the link never
// closes such a client (virus-link/JackCycleClock.h), libjack does at the next opening of a
// client in the process, and a test that ends before one leaves them.
// Exported: ThreadSanitizer looks the function up in the executable when it starts.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:jack_ringbuffer_\nthread:libjack.so\n";
}
