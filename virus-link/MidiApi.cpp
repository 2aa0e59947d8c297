#include "MidiApi.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <random>
#if !defined(_WIN32)
#include <unistd.h>
#endif

RtMidi::Api ChooseMidiApi(const char* forced, bool alsaSequencerPresent)
{
    if (forced != nullptr) {
        const RtMidi::Api api = RtMidi::getCompiledApiByName(forced);
        if (api == RtMidi::LINUX_ALSA || api == RtMidi::UNIX_JACK)
            return api;
    }
    return alsaSequencerPresent ? RtMidi::UNSPECIFIED : RtMidi::UNIX_JACK;
}

#if defined(_WIN32)
RtMidi::Api ChooseMidiApi() { return RtMidi::WINDOWS_MM; }
#else
RtMidi::Api ChooseMidiApi()
{
    return ChooseMidiApi(std::getenv("TORVO_MIDI_API"), access("/dev/snd/seq", R_OK | W_OK) == 0);
}
#endif

// JACK client names belong to the server: a second client asking for a name in use is renamed
// ("RtMidi Output Client-01"), and jackd 1.9.21 gets that renaming wrong under load. The new
// client fails to open, and the server can lose its connection to the client that already had
// the name, after which it serves nobody well. Two instances of a plug-in, or a plug-in's port
// list beside its own ports, ask for one name. So on JACK every client gets a name of its own:
// the name asked for, the process, a tag drawn once for this library (two of our libraries in
// one host process count separately) and a running number.
std::string JackClientName(const std::string& clientName)
{
    static const unsigned libraryTag = std::random_device()();
    static std::atomic<unsigned> made{0};
#if defined(_WIN32)
    const unsigned long process = 0;
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, " %lu.%08x.%u", process, libraryTag, ++made);
    return clientName + suffix;
}

namespace {

std::string ClientNameFor(const std::string& clientName, RtMidi::Api api)
{
    return api == RtMidi::UNIX_JACK ? JackClientName(clientName) : clientName;
}

}  // namespace

std::unique_ptr<RtMidiIn> CreateMidiIn(const std::string& clientName, unsigned queueSizeLimit, RtMidi::Api api,
                                       std::string* madeName)
{
    const std::string name = ClientNameFor(clientName, api);
    if (madeName != nullptr)
        *madeName = name;
    return std::make_unique<RtMidiIn>(api, name, queueSizeLimit);
}

std::unique_ptr<RtMidiOut> CreateMidiOut(const std::string& clientName, RtMidi::Api api, std::string* madeName)
{
    const std::string name = ClientNameFor(clientName, api);
    if (madeName != nullptr)
        *madeName = name;
    return std::make_unique<RtMidiOut>(api, name);
}

namespace {

// Never freed, and reachable for as long as the process lives: unloading the library must not
// destroy what it holds either.
struct Graveyard {
    std::mutex lock;
    std::vector<RtMidi*> objects;
    std::vector<std::shared_ptr<void>> kept;
};

Graveyard& TheGraveyard()
{
    static Graveyard* graveyard = new Graveyard;
    return *graveyard;
}

}  // namespace

void Bury(std::unique_ptr<RtMidiIn> midi, std::shared_ptr<void> keep)
{
    Graveyard& graveyard = TheGraveyard();
    std::lock_guard<std::mutex> guard(graveyard.lock);
    if (midi)
        graveyard.objects.push_back(midi.release());
    if (keep)
        graveyard.kept.push_back(std::move(keep));
}

void Bury(std::unique_ptr<RtMidiOut> midi)
{
    Graveyard& graveyard = TheGraveyard();
    std::lock_guard<std::mutex> guard(graveyard.lock);
    if (midi)
        graveyard.objects.push_back(midi.release());
}
