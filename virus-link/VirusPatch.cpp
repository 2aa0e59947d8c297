#include "VirusPatch.h"

#include <fstream>

namespace {

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The Standard MIDI File's variable-length quantity: 7 bits a byte, most significant group
// first, bit 7 set on every byte but the last.
std::vector<uint8_t> VariableLength(uint32_t value)
{
    std::vector<uint8_t> groups{static_cast<uint8_t>(value & 0x7F)};
    while ((value >>= 7) != 0)
        groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return groups;
}

std::vector<uint8_t> MidiFileBytes(const std::vector<uint8_t>& dump)
{
    static const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
    static const uint8_t endOfTrack[] = {0x70, 0xFF, 0x2F, 0x00};  // after 112 ticks

    std::vector<uint8_t> events;
    if (!dump.empty()) {
        // 120 ticks in; the event's own F0 stands in for the dump's first byte.
        events.push_back(0x78);
        events.push_back(0xF0);
        const auto length = VariableLength(static_cast<uint32_t>(dump.size() - 1));
        events.insert(events.end(), length.begin(), length.end());
        events.insert(events.end(), dump.begin() + 1, dump.end());
    }
    events.insert(events.end(), std::begin(endOfTrack), std::end(endOfTrack));

    std::vector<uint8_t> file(std::begin(header), std::end(header));
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    AppendBigEndian32(file, static_cast<uint32_t>(events.size()));
    file.insert(file.end(), events.begin(), events.end());
    return file;
}

// A write error (a full disk, a failing device) answers false, like a file that does not open:
// a save that reports success must have saved.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

void VirusPatch::SetData(const uint8_t* bytes, unsigned length)
{
    if (length == 0 || bytes == nullptr) {
        name = "<none>";
        return;
    }
    data.assign(bytes, bytes + length);
    if (length >= kDumpLength) {
        program = bytes[kProgramOffset];
        name.clear();
        for (unsigned i = 0; i < kNameLength && bytes[kNameOffset + i] != 0; ++i)
            name.push_back(static_cast<char>(bytes[kNameOffset + i]));
    }
}

void VirusPatch::SetEmpty()
{
    *this = VirusPatch();
    SetData(nullptr, 0);
}

bool VirusPatch::SaveToFile(const std::string& path) const
{
    return WriteFile(path, data);
}

bool VirusPatch::LoadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    std::vector<uint8_t> buffer(kMaxFileLength, 0);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // A path that opens but cannot be read (a folder) is no file: the patch keeps its name.
    if (in.bad())
        return false;
    SetData(buffer.data(), static_cast<unsigned>(in.gcount()));
    return true;
}

bool VirusPatch::SaveAsMidiFile(const std::string& path) const
{
    return WriteFile(path, MidiFileBytes(data));
}
