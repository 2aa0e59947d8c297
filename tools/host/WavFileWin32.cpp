// The host's WAV files on Windows, where there is no libsndfile: RIFF WAVE read and written here.
// Reads PCM of 8, 16, 24 and 32 bits and IEEE floats of 32 and 64 bits, any channel count (the
// first two are used, a mono file goes to both); writes 32-bit float stereo, as the Linux host
// does. A damaged or foreign file is refused with a reason, never read past its end.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "HeadlessHost.h"

namespace torvohost {

namespace {

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xFFFE;

// Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// One sample of `bits` at p, as a float from -1 to 1.
float Sample(const uint8_t* p, uint16_t format, uint16_t bits)
{
    if (format == formatFloat) {
        // ReadWav lets through only 32 and 64 bits for floats, so anything but 32 is a double
        // here.
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return float(d);
    }
    switch (bits) {
    case 8:
        // 8-bit PCM is unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
        return float(int(p[0]) - 128) / 128.0f;
    case 16:
        return float(int16_t(Le16(p))) / 32768.0f;
    case 24: {
        // The three bytes go into the top of the word, and shifting back down by 8 extends the
        // sign: FF FF FF becomes -1, not 16777215.
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
    }
    // Only 32-bit PCM gets here, since ReadWav refuses other widths.
    default:
        return float(double(int32_t(Le32(p))) / 2147483648.0);
    }
}

}  // namespace

bool ReadWav(const std::string& path, std::vector<std::vector<float>>& channels, float& sampleRate, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = "cannot read " + path + ": " + why;
        return false;
    };
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail("cannot open the file");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");

    uint16_t format = 0, channelCount = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    // Walks the chunks after the 12-byte RIFF header; each starts with a 4-byte name and a 4-byte
    // size, so fewer than 8 remaining bytes end the walk.
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        const uint8_t* chunk = bytes.data() + pos;
        const size_t size = Le32(chunk + 4);
        const size_t available = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk's body.
            if (size < 16 || size > available)
                return fail("damaged format chunk");
            format = Le16(chunk + 8);
            channelCount = Le16(chunk + 10);
            rate = Le32(chunk + 12);
            bits = Le16(chunk + 22);
            // The GUID starts at byte 24 of the body, so its first two bytes need a size of at
            // least 26.
            if (format == formatExtensible && size >= 26)
                format = Le16(chunk + 32);  // the sub-format GUID's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size < available ? size : available;  // a cut file: what is there
        }
        // A chunk that claims more than the file holds has to be the last one.
        if (size > available)
            break;
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    const bool pcm = format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == formatFloat && (bits == 32 || bits == 64);
    if (!pcm && !floats)
        return fail("unsupported sample format");
    if (channelCount == 0 || rate == 0 || data == nullptr)
        return fail("no format or no data");

    // Cannot be zero, as the checks above demand at least one channel and 8 bits; the division
    // below relies on that.
    const size_t frameBytes = size_t(channelCount) * (bits / 8);
    // An incomplete last frame is dropped: 1001 bytes of 4-byte frames give 250 frames.
    const size_t frames = dataSize / frameBytes;
    channels.assign(2, std::vector<float>(frames, 0.0f));
    // A mono file has no second sample, so the offset stays 0 and both sides read the same one.
    const size_t second = channelCount > 1 ? 1 : 0;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data + i * frameBytes;
        channels[0][i] = Sample(frame, format, bits);
        channels[1][i] = Sample(frame + second * (bits / 8), format, bits);
    }
    sampleRate = float(rate);
    return true;
}

bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels, float sampleRate,
              std::string* error)
{
    // The first channel sets the length; a second one must be at least as long.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    // Two channels of 4 bytes make 8 bytes per frame.
    const uint32_t dataBytes = uint32_t(frames * 8);
    std::vector<uint8_t> out;
    out.reserve(58 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 26 for the format chunk, 12 for
    // fact and 8 for the data header make 50.
    Put32(out, 50 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // 16 bytes of format fields plus the 2-byte extension size, which is written as 0 below.
    Put32(out, 18);
    Put16(out, formatFloat);
    Put16(out, 2);
    Put32(out, uint32_t(sampleRate));
    // Bytes per second: 44100 frames of 8 bytes give 352800.
    Put32(out, uint32_t(sampleRate) * 8);
    Put16(out, 8);
    Put16(out, 32);
    Put16(out, 0);
    // Float data wants a fact chunk with the frame count.
    out.insert(out.end(), {'f', 'a', 'c', 't'});
    Put32(out, 4);
    Put32(out, uint32_t(frames));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < 2; ++c) {
            const float v = channels.size() > c ? channels[c][i] : channels[0][i];
            uint32_t u;
            std::memcpy(&u, &v, 4);
            Put32(out, u);
        }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    // A failed open also leaves the stream in an error state, so this one check covers both
    // opening and writing.
    if (!file) {
        if (error != nullptr)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace torvohost
