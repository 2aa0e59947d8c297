// The Windows host's own WAV files (there is no libsndfile there): what it writes reads back
// to the bit, the common PCM layouts read as libsndfile reads them, and a damaged or foreign
// file is refused with a reason, never read past its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "HeadlessHost.h"

namespace {

// The names are fixed, so two runs sharing one temporary directory would overwrite each other's
// files. The tests remove theirs at the end.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "torvo-wav-" + name; }

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode matters on Windows: in text mode a data byte 0x0A would be written as 0x0D 0x0A
    // and shift what follows.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A canonical RIFF WAVE file: fmt (16 bytes) and data.
std::vector<uint8_t> Wave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    // Little-endian, lowest byte first, whatever the machine's own order: 22050 is 0x5622 and goes
    // out as 22 56 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. Four data bytes give 40 in a file of 48.
    put32(uint32_t(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(format);
    put16(channels);
    put32(rate);
    put32(rate * channels * bits / 8);
    // The size of one frame: 3 for 24-bit mono. The 12-bit row divides to 1 and the row without
    // channels gives 0, so the damaged headers stay consistent with their own fields.
    put16(uint16_t(channels * bits / 8));
    put16(bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavFile, WrittenFloatsReadBackToTheBit)
{
    std::vector<std::vector<float>> audio(2, std::vector<float>(1001));
    for (size_t i = 0; i < 1001; ++i) {
        audio[0][i] = float(i) / 1000.0f - 0.5f;
        // Values this small would become zero in any integer format, so they survive only if the
        // samples are stored as floats.
        audio[1][i] = i % 7 == 0 ? -1.0f : 1e-30f * float(i);
    }
    const std::string path = TempPath("roundtrip.wav");
    std::string error;
    ASSERT_TRUE(torvohost::WriteWav(path, audio, 48000.0f, &error)) << error;
    std::vector<std::vector<float>> back;
    float rate = 0.0f;
    ASSERT_TRUE(torvohost::ReadWav(path, back, rate, &error)) << error;
    EXPECT_EQ(rate, 48000.0f);
    // Compares with no tolerance, and the channel and frame counts with it.
    EXPECT_EQ(back, audio);
    std::remove(path.c_str());
}

TEST(WavFile, PcmLayoutsReadAsLibsndfileReadsThem)
{
    struct Row {
        const char* what;
        uint16_t format, channels, bits;
        std::vector<uint8_t> data;
        std::vector<float> left, right;
    };
    // Samples are scaled by half their range: 00 40 is 0x4000, 16384 / 32768 = 0.5, and 00 80 is
    // -32768, so -1. 8-bit data is centred on 128: 0xC0 gives (192 - 128) / 128 = 0.5. In the last
    // row a stereo frame takes 4 bytes, so the fifth byte belongs to no whole frame.
    const Row rows[] = {
        {"16-bit mono goes to both channels", 1, 1, 16, {0x00, 0x40, 0x00, 0x80}, {0.5f, -1.0f}, {0.5f, -1.0f}},
        {"16-bit stereo", 1, 2, 16, {0x00, 0xC0, 0xFF, 0x7F}, {-0.5f}, {32767.0f / 32768.0f}},
        {"24-bit mono", 1, 1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}, {0.5f, -1.0f}, {0.5f, -1.0f}},
        {"8-bit unsigned", 1, 1, 8, {0x80, 0xC0, 0x00}, {0.0f, 0.5f, -1.0f}, {0.0f, 0.5f, -1.0f}},
        {"three channels: the first two", 1, 3, 16, {0x00, 0x20, 0x00, 0xE0, 0xFF, 0x7F}, {0.25f}, {-0.25f}},
        {"a cut last frame is dropped", 1, 2, 16, {0x00, 0x20, 0x00, 0xE0, 0x00}, {0.25f}, {-0.25f}},
    };
    for (const Row& row : rows) {
        const std::string path = TempPath("pcm.wav");
        WriteBytes(path, Wave(row.format, row.channels, 22050, row.bits, row.data));
        std::vector<std::vector<float>> audio;
        float rate = 0.0f;
        std::string error;
        ASSERT_TRUE(torvohost::ReadWav(path, audio, rate, &error)) << row.what << ": " << error;
        EXPECT_EQ(rate, 22050.0f) << row.what;
        // Exact comparison works because the divisors are powers of two, which a float divides by
        // without rounding here.
        EXPECT_EQ(audio[0], row.left) << row.what;
        EXPECT_EQ(audio[1], row.right) << row.what;
        std::remove(path.c_str());
    }
}

TEST(WavFile, DamagedAndForeignFilesAreRefused)
{
    std::vector<uint8_t> hugeData = Wave(1, 2, 44100, 16, {1, 2, 3, 4});
    // The header Wave writes is 44 bytes long, with the data chunk's size in bytes 40 to 43.
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = 0xFF;  // data claims 4 GB
    std::vector<uint8_t> hugeFormat = Wave(1, 2, 44100, 16, {1, 2, 3, 4});
    // Bytes 16 to 19 hold the size of the fmt chunk, 16 before this change.
    hugeFormat[16] = hugeFormat[17] = hugeFormat[18] = hugeFormat[19] = 0xFF;
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool readable;
    };
    // RIFX is the big-endian sister of RIFF. In the row without chunks the size 4 covers just the
    // word WAVE, so the header is consistent and only the content is lacking.
    const Row rows[] = {
        {"empty", {}, false},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"RIFF without chunks", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"12-bit PCM", Wave(1, 1, 44100, 12, {1, 2}), false},
        {"A-law", Wave(6, 1, 8000, 8, {1, 2}), false},
        {"no channels", Wave(1, 0, 44100, 16, {1, 2}), false},
        {"a format chunk longer than the file", hugeFormat, false},
        // A data size beyond the end: what is there is read.
        {"a data chunk longer than the file", hugeData, true},
    };
    for (const Row& row : rows) {
        const std::string path = TempPath("damaged.wav");
        WriteBytes(path, row.bytes);
        std::vector<std::vector<float>> audio;
        float rate = 0.0f;
        std::string error;
        EXPECT_EQ(torvohost::ReadWav(path, audio, rate, &error), row.readable) << row.what;
        // A refusal must name the file in its message. The readable row holds 4 bytes of 16-bit
        // stereo, which is one frame.
        if (!row.readable)
            EXPECT_NE(error.find(path), std::string::npos) << row.what << ": " << error;
        else
            EXPECT_EQ(audio[0].size(), 1u) << row.what;
        std::remove(path.c_str());
    }
    std::vector<std::vector<float>> audio;
    float rate = 0.0f;
    // The error pointer is optional: a missing file must give false without a place for the
    // reason.
    EXPECT_FALSE(torvohost::ReadWav(TempPath("missing.wav"), audio, rate, nullptr));
}

}  // namespace
