// The state chunk: the input port name and the output port name, each ending in 00; the part
// and the dump length N as unsigned 32-bit little-endian; the N bytes of the current patch's
// dump; the end marker 37 13 D5 B0. No header, no version; n + m + 14 + N bytes in all. A dump
// length of 0 loads an empty patch named "<none>".
#include "ByteStream.h"
#include "DebugPrintf.h"
#include "TorvoVirusTi.h"

namespace {

void AppendUint32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendName(std::vector<uint8_t>& out, const std::string& name)
{
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0x00);
}

}  // namespace

std::vector<uint8_t> TorvoVirusTi::SaveState()
{
    const juce::ScopedLock hold(lock);
    std::vector<uint8_t> chunk;
    AppendName(chunk, midiInName);
    AppendName(chunk, midiOutName);
    AppendUint32(chunk, static_cast<uint32_t>(part.load()));
    AppendUint32(chunk, static_cast<uint32_t>(patch.data.size()));
    chunk.insert(chunk.end(), patch.data.begin(), patch.data.end());
    AppendUint32(chunk, kEndMarker);
    return chunk;
}

void TorvoVirusTi::LoadState(const std::vector<uint8_t>& chunk)
{
    {
        // Each field is applied as soon as it has been read whole: a chunk that ends early
        // keeps what came before the break.
        const juce::ScopedLock hold(lock);
        bytestream::Reader in(chunk);
        try {
            midiInName = in.ReadCString();
            midiOutName = in.ReadCString();
            const uint32_t storedPart = in.ReadUint32();
            // SaveState writes 0..15 only. Notes, parameter messages and the editor's part
            // selector rely on that range, so anything else keeps the part selected now.
            if (storedPart <= 15)
                part.store(static_cast<int>(storedPart));
            else
                DebugPrintf("LoadState: part %u is not 0..15, keeping part %d\n", storedPart, part.load());
            const uint32_t length = in.ReadUint32();
            if (length == 0) {
                // Saved without a patch: loaded without one, not keeping the earlier state's
                // (hosts load states into live instances for undo, presets, A/B comparison).
                patch.SetEmpty();
            } else {
                // Fails, reserving nothing, when the chunk holds fewer bytes than promised.
                const uint8_t* dump = in.ReadBytes(length);
                patch.SetData(dump, length);
            }
            if (in.ReadUint32() != kEndMarker)
                DebugPrintf("Invalid input stream\n");
            DebugPrintf("LoadState: patch='%s'\n", patch.GetName().c_str());
        } catch (const bytestream::end_of_stream&) {
            DebugPrintf("Unexpected end of stream\n");
        }
    }
    // Without `lock`: closing the input waits for a running input callback, which may wait for
    // it, and a port failure's box must not be open while it is held.
    ReopenPorts();
    SendPatch();
}
