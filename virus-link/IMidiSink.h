// The plug-in's side of the Virus link: where CMorvane writes the bytes for the synthesizer
// and reports what it decoded from the synthesizer's bytes. A Virus plug-in is its own sink.
#pragma once

#include <cstdint>

class VirusPatch;

class IMidiSink {
public:
    // Caller's thread (host UI or dispatcher thread, JUCE's message thread; the audio thread
    // for TorvoVirusTi's forwarded notes): writes one message to the synthesizer. Must accept
    // calls from several threads. May throw; CMorvane lets the exception pass.
    virtual void Send(const uint8_t* data, int length) = 0;

    // MIDI input thread, inside CMorvane::Parse: a single dump arrived. part is its byte 8.
    virtual void OnPatchReceived(int part, const VirusPatch& patch) { (void)part; (void)patch; }

    // MIDI input thread, inside CMorvane::Parse: the synthesizer changed a parameter.
    // parameter: page A 0..127, page B 128..255, page C 256..383; value as received.
    virtual void OnParameterChanged(int part, int parameter, int value)
    {
        (void)part;
        (void)parameter;
        (void)value;
    }

protected:
    // Not deleted through the interface: the plug-in object owns itself as its sink.
    ~IMidiSink() = default;
};
