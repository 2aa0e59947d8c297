// The polled counterpart of a Virus plug-in's MIDI input. CMorvane keeps the pointer given to
// Connect; nothing in the suite polls it.
#pragma once

#include <cstdint>
#include <vector>

class IMidiSource {
public:
    // Discards every pending input message.
    virtual void FlushInput() = 0;

    // Fills `message` with the next pending message and answers true, or answers false when
    // none is pending.
    virtual bool ReadMessage(std::vector<uint8_t>& message) = 0;

protected:
    ~IMidiSource() = default;
};
