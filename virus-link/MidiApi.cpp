#include "MidiApi.h"

#include <cstdlib>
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

std::unique_ptr<RtMidiIn> CreateMidiIn(const std::string& clientName, unsigned queueSizeLimit, RtMidi::Api api)
{
    return std::make_unique<RtMidiIn>(api, clientName, queueSizeLimit);
}

std::unique_ptr<RtMidiOut> CreateMidiOut(const std::string& clientName, RtMidi::Api api)
{
    return std::make_unique<RtMidiOut>(api, clientName);
}
