// One Virus TI single patch: the raw single-dump SysEx message as it came from the
// synthesizer, a file or a saved state, with the name and part number read from it.
// A plain value: copied, assigned and passed around whole; it has no lock, its owner guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VirusPatch {
public:
    // A complete single dump, F0 first and F7 last.
    static constexpr unsigned kDumpLength = 524;
    // Where the dump keeps its part byte and its name (one character a byte, NUL-terminated
    // unless all ten are used).
    static constexpr unsigned kProgramOffset = 8;
    static constexpr unsigned kNameOffset = 249;
    static constexpr unsigned kNameLength = 10;
    // LoadFromFile reads no more than this of a file.
    static constexpr unsigned kMaxFileLength = 32768;

    // Stores `length` bytes as the dump. No bytes: only renames the patch "<none>", keeping
    // the dump and program. A complete dump (524 bytes or more) also sets program and name;
    // a shorter one keeps them as they were.
    void SetData(const uint8_t* bytes, unsigned length);

    // The patch that a saved state stores with no bytes: no dump, program -1 as after
    // construction, and the name "<none>" that SetData gives no bytes. Nothing of the patch
    // held before stays, so nothing of it is uploaded or saved again.
    void SetEmpty();

    std::string GetName() const { return name; }

    // The raw patch file (".viruspatch"): the dump's bytes and nothing else. Answer false
    // when the file cannot be written; the patch never changes.
    bool SaveToFile(const std::string& path) const;

    // Reads a raw patch file, at most its first 32768 bytes, into this patch through SetData.
    // Any content is accepted. False, with the patch unchanged, when the file cannot be read.
    bool LoadFromFile(const std::string& path);

    // A format-0 Standard MIDI File holding the dump as one SysEx event (none for an empty
    // patch), then End of Track. False when the file cannot be written.
    bool SaveAsMidiFile(const std::string& path) const;

    std::string name;
    int program = -1;
    std::vector<uint8_t> data;
};
