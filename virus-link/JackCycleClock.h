// Watches a JACK server's process cycles, to tell when a connection just made carries
// messages. One client serves the whole process: a JACK client without ports and never
// activated, opened when the first output port needs it and closed with the last holder.
#pragma once

#include <memory>
#include <string>

class JackCycleClock {
public:
    // The shared clock, or null when no JACK server answers.
    static std::shared_ptr<JackCycleClock> Acquire();

    ~JackCycleClock();
    JackCycleClock(const JackCycleClock&) = delete;
    JackCycleClock& operator=(const JackCycleClock&) = delete;

    enum class Connection {
        live,          // in use from now on
        notConnected,  // `targetPort` shows no such connection: it went to another port
        stalled,       // made, but the server ran no cycles since: may still lose a message
    };

    // Waits until `targetPort` shows a connection with a port named "<client>:<ourPortName>",
    // then for two more cycle starts: the server swaps in a changed graph at the start of a
    // cycle, so from the second one on the connection is in use. Gives up after ten periods,
    // at least 50 ms.
    Connection WaitUntilConnected(const std::string& targetPort, const std::string& ourPortName);

    // Waits until the server has started two more cycles: whatever a client's process callback
    // was doing in the current one has ended (the server starts a cycle once the last one is
    // done). Gives up after ten periods, at least 50 ms; false then.
    bool WaitForCycles();

private:
    explicit JackCycleClock(void* client) : client(client) {}
    bool Connected(const std::string& targetPort, const std::string& suffix);

    void* client;
};
