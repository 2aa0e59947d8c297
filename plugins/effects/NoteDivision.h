// The note-to-length mapping of the MIDI-played effects: x thirty-seconds of a beat.
// Note 37 is 1/32 beat, note 44 a quarter beat, note 68 one beat, 84 and above 1.5 beats;
// 36 and below give 0.
#pragma once

inline int ThirtySecondsForNote(int note)
{
    if (note >= 84)
        return 48;
    if (note >= 37)
        return note - 36;
    return 0;
}
