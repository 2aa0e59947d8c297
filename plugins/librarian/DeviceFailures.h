// The texts with which TorvoVirus reports device failures in its warning boxes.
#pragma once

#include <string>

#include <RtMidi.h>

namespace librarian {

inline const char* const kInputFailure =
    "TorvoVirus: Could not open MIDI input device. Virus TI Synth must not be opened by the host! "
    "Patch receiving will be disabled.";
inline const char* const kOutputFailure =
    "TorvoVirus: Could not open MIDI output device. Virus TI Synth must not be opened by the host! "
    "All communication with the Virus will be disabled.";
inline const char* const kSequencerModeFailure = "TorvoVirus: Error while setting the synth into sequencer mode.";
inline const char* const kDownloadFailure = "TorvoVirus: Could not download patch.";
inline const char* const kUploadFailure = "TorvoVirus: Could not upload patch.";

// Appends one failure to the text of a box: our text, then RtMidi's on a line of its own.
inline void AppendFailure(std::string& text, const char* what, const RtMidiError& error)
{
    text += what;
    text += "\nError: ";
    text += error.what();
    text += "\n";
}

}  // namespace librarian
