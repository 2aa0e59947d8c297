// TorvoVirus's state chunk. Every length is an unsigned 32-bit big-endian number:
//
//   B0 D5 53 80   magic
//   02            version (1 is read too: it ends after slot 15)
//   16 times      length N, then the N bytes of the slot's dump (00 00 00 00 for an empty slot)
//   length a, a bytes    the input port's name    } version 2 only
//   length b, b bytes    the output port's name   }
//
// Bytes after the last field are ignored. The slots' names and programs are not stored:
// SetData derives them from the dumps again, and a slot stored empty loads as an empty patch
// named "<none>".
#include <algorithm>
#include <iterator>
#include <limits>

#include "DebugPrintf.h"
#include "DeviceFailures.h"
#include "ErrorBox.h"
#include "TorvoVirus.h"

namespace {

const uint8_t kMagic[] = {0xB0, 0xD5, 0x53, 0x80};
constexpr uint8_t kVersionWritten = 2;
constexpr size_t kLengthBytes = 4;

void AppendLength(std::vector<uint8_t>& chunk, uint32_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<uint8_t>(length >> shift));
}

uint32_t ReadLength(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The length field at `position` and the bytes it counts, if the chunk holds them all:
// the length is compared with what is left before anything is read or allocated.
bool ReadSized(const std::vector<uint8_t>& chunk, size_t position, uint32_t& length)
{
    if (position > chunk.size() || chunk.size() - position < kLengthBytes)
        return false;
    length = ReadLength(chunk.data() + position);
    return chunk.size() - position - kLengthBytes >= length;
}

}  // namespace

void TorvoVirus::AppendSizedString(std::vector<uint8_t>& chunk, const std::string& text)
{
    AppendLength(chunk, static_cast<uint32_t>(text.size()));
    chunk.insert(chunk.end(), text.begin(), text.end());
}

bool TorvoVirus::ReadSizedString(const std::vector<uint8_t>& chunk, int& position, std::string& text)
{
    uint32_t length = 0;
    if (position < 0 || !ReadSized(chunk, static_cast<size_t>(position), length))
        return false;
    const size_t start = static_cast<size_t>(position) + kLengthBytes;
    // A position past what an int holds cannot be handed back.
    if (start + length > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    text.assign(chunk.begin() + static_cast<std::ptrdiff_t>(start),
                chunk.begin() + static_cast<std::ptrdiff_t>(start + length));
    position = static_cast<int>(start + length);
    return true;
}

std::vector<uint8_t> TorvoVirus::SaveState()
{
    std::vector<uint8_t> chunk(std::begin(kMagic), std::end(kMagic));
    chunk.push_back(kVersionWritten);
    {
        std::lock_guard<std::mutex> hold(slotLock);
        for (const VirusPatch& patch : patches) {
            AppendLength(chunk, static_cast<uint32_t>(patch.data.size()));
            chunk.insert(chunk.end(), patch.data.begin(), patch.data.end());
        }
    }
    std::string inName, outName;
    {
        std::lock_guard<std::recursive_mutex> hold(portLock);
        inName = midiInName;
        outName = midiOutName;
    }
    AppendSizedString(chunk, inName);
    AppendSizedString(chunk, outName);
    return chunk;
}

void TorvoVirus::LoadState(const std::vector<uint8_t>& chunk)
{
    DebugPrintf("TorvoVirus::LoadState\n");
    if (chunk.size() < sizeof kMagic || !std::equal(std::begin(kMagic), std::end(kMagic), chunk.begin()))
        return;
    if (chunk.size() <= sizeof kMagic)
        return;
    const uint8_t version = chunk[sizeof kMagic];
    if (version != 1 && version != 2)
        return;

    // Each slot is replaced as soon as its dump is read: a chunk cut short keeps the slots
    // before the cut.
    size_t position = sizeof kMagic + 1;
    for (VirusPatch& patch : patches) {
        uint32_t length = 0;
        if (!ReadSized(chunk, position, length))
            return;
        position += kLengthBytes;
        {
            std::lock_guard<std::mutex> hold(slotLock);
            // A slot stored empty is loaded empty: a host loading states into a live instance
            // (undo, presets, A/B comparison) must not find the earlier state's patch there,
            // uploaded and saved again.
            if (length == 0)
                patch.SetEmpty();
            else
                patch.SetData(chunk.data() + position, length);
        }
        position += length;
    }

    if (version == 2 && position <= static_cast<size_t>(std::numeric_limits<int>::max())) {
        int at = static_cast<int>(position);
        std::string inName, outName;
        const bool haveIn = ReadSizedString(chunk, at, inName);
        // Read even when the input's name was not there, from where it would have begun.
        const bool haveOut = ReadSizedString(chunk, at, outName);
        std::lock_guard<std::recursive_mutex> hold(portLock);
        if (haveIn)
            midiInName = inName;
        if (haveOut)
            midiOutName = outName;
    }

    ReopenPorts();

    // A device failure here must not leave the host's state request. Every upload is still
    // tried after one failed; one box at the end names each kind of failure once, with the
    // first failure's own text.
    std::string failures;
    DebugPrintf("Setting Virus to in sequencer mode\n");
    try {
        virus.Connect(this, this);
    } catch (const RtMidiError& error) {
        librarian::AppendFailure(failures, librarian::kSequencerModeFailure, error);
    }
    std::string uploadFailure;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        DebugPrintf("Loading patch %d/16\n", slot + 1);
        const VirusPatch patch = GetPatch(slot);
        try {
            virus.SendPatch(slot, patch);
        } catch (const RtMidiError& error) {
            if (uploadFailure.empty())
                librarian::AppendFailure(uploadFailure, librarian::kUploadFailure, error);
        }
    }
    failures += uploadFailure;
    if (!failures.empty())
        HALCYR::ShowErrorBox(failures);
}
