// TorvoVirus's MIDI ports and traffic: choosing and reopening the ports by name, the one way
// out (SysEx only), the way in, the patch request and upload, and the warning boxes that
// report device failures. Device failures arrive from RtMidi as RtMidiError.
#include <RtMidi.h>

#include "DebugPrintf.h"
#include "DeviceFailures.h"
#include "ErrorBox.h"
#include "MidiPortLists.h"
#include "TorvoVirus.h"

using librarian::AppendFailure;

namespace {
constexpr uint8_t kSysExStart = 0xF0;
}  // namespace

void TorvoVirus::Send(const uint8_t* data, int length)
{
    // The tests run left to right, so the first byte is read only once the pointer and the length
    // are known to be good. A message starting 90 (a note-on) stops here, one starting F0 goes on.
    if (data == nullptr || length <= 0 || data[0] != kSysExStart)
        return;
    const std::vector<unsigned char> message(data, data + length);
    // One hold covers both the test and the write, so another thread cannot close the port between
    // them. ReopenPorts already holds this lock when Connect's message arrives here, which is why
    // the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(portLock);
    if (midiOut.IsPortOpen())
        midiOut.SendMessage(message);
}

int TorvoVirus::FindPort(bool input)
{
    std::lock_guard<std::recursive_mutex> hold(portLock);
    // A reference to the member, not a copy: it may be used only while the lock above is held.
    const std::string& wanted = input ? midiInName : midiOutName;
    auto trace = [input](unsigned i, const std::string& name) {
        DebugPrintf(input ? "[Ks-in][%02d] %s\n" : "[Ks-out][%02d] %s\n", static_cast<int>(i), name.c_str());
    };
    return input ? FindPortIndex(midiIn, wanted, trace) : FindPortIndex(midiOut, wanted, trace);
}

void TorvoVirus::ReopenPorts()
{
    // Shared by both halves below. If the input and then the output fail to open, the first box
    // shows one failure and the second shows two.
    std::string failures;
    {
        std::lock_guard<std::recursive_mutex> hold(portLock);
        midiIn.ClosePort();
        try {
            const int index = FindPort(true);
            // A name that is not listed leaves the port closed and reports nothing. The test must
            // precede the cast, which would turn -1 into a huge port number.
            if (index != -1)
                midiIn.OpenPort(static_cast<unsigned>(index), "RtMidi Input");
        } catch (const RtMidiError& error) {
            AppendFailure(failures, librarian::kInputFailure, error);
        }
    }
    // The input's failure at once, with no lock held: on the message thread the box is modal.
    if (!failures.empty())
        HALCYR::ShowErrorBox(failures);
    {
        std::lock_guard<std::recursive_mutex> hold(portLock);
        midiOut.ClosePort();
        try {
            const int index = FindPort(false);
            if (index != -1)
                midiOut.OpenPort(static_cast<unsigned>(index), "RtMidi Output");
        } catch (const RtMidiError& error) {
            AppendFailure(failures, librarian::kOutputFailure, error);
        }
        if (midiOut.IsPortOpen()) {
            try {
                virus.Connect(this, this);
            } catch (const RtMidiError& error) {
                AppendFailure(failures, librarian::kSequencerModeFailure, error);
            }
        }
    }
    // Everything that failed, the input's failure again included.
    if (!failures.empty())
        HALCYR::ShowErrorBox(failures);
}

void TorvoVirus::SetInputPortName(const std::string& name)
{
    {
        // The inner block ends the hold before ReopenPorts. An outer hold on the recursive lock
        // would outlast ReopenPorts's own releases and still be in force while a box is open.
        std::lock_guard<std::recursive_mutex> hold(portLock);
        midiInName = name;
    }
    ReopenPorts();
}

void TorvoVirus::SetOutputPortName(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> hold(portLock);
        midiOutName = name;
    }
    ReopenPorts();
}

std::string TorvoVirus::GetInputPortName()
{
    // The returned copy is made before the guard lets go, so the caller never reads the member
    // unlocked.
    std::lock_guard<std::recursive_mutex> hold(portLock);
    return midiInName;
}

std::string TorvoVirus::GetOutputPortName()
{
    std::lock_guard<std::recursive_mutex> hold(portLock);
    return midiOutName;
}

bool TorvoVirus::IsInputOpen()
{
    std::lock_guard<std::recursive_mutex> hold(portLock);
    return midiIn.IsPortOpen();
}

bool TorvoVirus::IsOutputOpen()
{
    // The answer can be out of date once the lock is released, so Send tests the port again for
    // itself.
    std::lock_guard<std::recursive_mutex> hold(portLock);
    return midiOut.IsPortOpen();
}

bool TorvoVirus::RequestPatch(int slot)
{
    try {
        virus.RequestSingle(slot);
    } catch (const RtMidiError& error) {
        // The exception has already unwound Send and released its lock, so the box opens with none
        // held.
        std::string text;
        AppendFailure(text, librarian::kDownloadFailure, error);
        HALCYR::ShowErrorBox(text);
        return false;
    }
    return true;
}

void TorvoVirus::SendPatch(int slot)
{
    if (!IsSlot(slot))
        return;
    // Works on a copy, so slotLock is free again before Send takes portLock. A dump arriving
    // meanwhile changes the slot but not this upload.
    const VirusPatch patch = GetPatch(slot);
    try {
        virus.SendPatch(slot, patch);
    } catch (const RtMidiError& error) {
        std::string text;
        AppendFailure(text, librarian::kUploadFailure, error);
        HALCYR::ShowErrorBox(text);
    }
}

void TorvoVirus::MidiInputCallback(double, std::vector<unsigned char>* message, void* userData)
{
    // The constructor registered this same pointer type, so the cast back from void* is exact.
    auto* plugin = static_cast<TorvoVirus*>(userData);
    if (plugin == nullptr || message == nullptr || message->empty())
        return;
    plugin->virus.Parse(message->data(), static_cast<int>(message->size()));
}
