// One fixed session per deliverable, played in every build: what a host learns (the identity
// with every parameter's name and display), the default chunk, and a second of sound with
// notes, a pitch bend and note-offs at offsets inside the blocks. The Linux build's run writes
// each session to TORVO_REFERENCE_DIR; the 32-bit Windows build's run (under Wine) plays its own
// and compares: the same names and texts, the same chunk, the same samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DeliverablePaths.h"
#include "HeadlessHost.h"

namespace {

using Audio = std::vector<std::vector<float>>;

struct Session {
    std::string identity;
    std::vector<uint8_t> chunk;
    Audio audio;
};

const char* const deliverables[] = {TORVO_DELIVERABLE_NAMES};

std::string ReferencePath(const std::string& name) { return std::string(TORVO_REFERENCE_DIR) + "/" + name + ".txt"; }

// Made with integer arithmetic only, so the input is the same to the bit in every build.
Audio Input(size_t frames)
{
    Audio in(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        in[0][i] = float(int(i * 37 % 200) - 100) / 250.0f;
        in[1][i] = float(int(i * 11 % 146) - 73) / 180.0f;
    }
    return in;
}

bool Play(const std::string& name, Session* session, std::string* error)
{
    auto plugin = torvohost::LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/" + name + TORVO_PLUGIN_SUFFIX, error);
    if (!plugin)
        return false;
    session->identity = plugin->Identity();
    session->chunk = plugin->GetChunk();
    plugin->SetHostTempo(120.0);
    session->audio = plugin->Render(Input(44100), 512,
                                    {torvohost::NoteOn(100, 0, 60, 100), torvohost::NoteOn(3000, 0, 64, 90),
                                     torvohost::NoteOn(11025, 0, 68, 110), torvohost::PitchBend(15000, 0, 11000),
                                     torvohost::NoteOff(20000, 0, 60), torvohost::NoteOff(26000, 0, 64),
                                     torvohost::NoteOn(30001, 0, 37, 64), torvohost::NoteOff(40000, 0, 68)});
    return true;
}

#if !defined(_WIN32)

// identity lines, "chunk <hex>", "samples <frames>", then each frame's two floats as bit patterns.
std::string Serialise(const Session& s)
{
    std::ostringstream out;
    out << s.identity << "chunk ";
    char hex[12];
    for (uint8_t b : s.chunk) {
        std::snprintf(hex, sizeof(hex), "%02x", b);
        out << hex;
    }
    out << "\nsamples " << s.audio[0].size() << "\n";
    for (size_t i = 0; i < s.audio[0].size(); ++i) {
        uint32_t l, r;
        std::memcpy(&l, &s.audio[0][i], 4);
        std::memcpy(&r, &s.audio[1][i], 4);
        std::snprintf(hex, sizeof(hex), "%08x ", l);
        out << hex;
        std::snprintf(hex, sizeof(hex), "%08x\n", r);
        out << hex;
    }
    return out.str();
}

TEST(CrossBuildReference, EveryDeliverablePlaysTheSameSessionTwiceAndWritesIt)
{
    ASSERT_GT(sizeof(deliverables) / sizeof(deliverables[0]), 0u);
    for (const char* name : deliverables) {
        Session first, second;
        std::string error;
        ASSERT_TRUE(Play(name, &first, &error)) << error;
        ASSERT_TRUE(Play(name, &second, &error)) << error;
        const std::string text = Serialise(first);
        ASSERT_EQ(text, Serialise(second)) << name << " played the session differently in a fresh instance";
        std::filesystem::create_directories(TORVO_REFERENCE_DIR);
        std::ofstream file(ReferencePath(name), std::ios::trunc);
        file << text;
        file.close();
        ASSERT_TRUE(file) << "cannot write " << ReferencePath(name);
    }
}

#else

// Parses the Linux build's text: identity lines, "chunk <hex>", "samples <frames>", then each
// frame's two floats as bit patterns. False when it is not one.
bool Parse(const std::string& text, Session* s)
{
    const size_t chunkAt = text.rfind("\nchunk ", text.find("\nsamples "));
    const size_t samplesAt = text.find("\nsamples ");
    if (chunkAt == std::string::npos || samplesAt == std::string::npos)
        return false;
    s->identity = text.substr(0, chunkAt + 1);
    const std::string hex = text.substr(chunkAt + 7, samplesAt - chunkAt - 7);
    s->chunk.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s->chunk.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    std::istringstream in(text.substr(samplesAt + 9));
    size_t frames = 0;
    in >> frames;
    s->audio.assign(2, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        std::string l, r;
        if (!(in >> l >> r))
            return false;
        const uint32_t lb = uint32_t(std::stoul(l, nullptr, 16)), rb = uint32_t(std::stoul(r, nullptr, 16));
        std::memcpy(&s->audio[0][i], &lb, 4);
        std::memcpy(&s->audio[1][i], &rb, 4);
    }
    return true;
}

TEST(CrossBuildReference, EveryDeliverableSoundsAsInTheLinuxBuild)
{
    for (const char* name : deliverables) {
        std::ifstream file(ReferencePath(name));
        ASSERT_TRUE(file) << "no reference for " << name << " in " << TORVO_REFERENCE_DIR
                          << ": the Linux build's e2e_tests write it (scripts/test-win32.sh runs them)";
        std::stringstream text;
        text << file.rdbuf();
        Session reference, here;
        ASSERT_TRUE(Parse(text.str(), &reference)) << "damaged reference " << ReferencePath(name);
        std::string error;
        ASSERT_TRUE(Play(name, &here, &error)) << error;

        EXPECT_EQ(here.identity, reference.identity) << name;
        EXPECT_EQ(here.chunk, reference.chunk) << name;
        ASSERT_EQ(here.audio[0].size(), reference.audio[0].size()) << name;
        // mingw's libm (pow, sin, exp, ...) rounds the last bit of a few results differently
        // from glibc's; the arithmetic itself is the same (SSE2 in both). So the first samples
        // must be equal to the bit, and every sample within the rounding of a full-scale float.
        const size_t exactFrames = 256;
        const double fullScaleUlp = 1.0 / (1 << 23);
        size_t firstDifference = reference.audio[0].size();
        double largest = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < reference.audio[c].size(); ++i) {
                const double d = std::fabs(double(here.audio[c][i]) - double(reference.audio[c][i]));
                if (d > 0.0 || std::isnan(d))
                    firstDifference = std::min(firstDifference, i);
                largest = std::isnan(d) ? d : std::max(largest, d);
            }
        EXPECT_GE(firstDifference, exactFrames) << name << ": the first samples differ from frame " << firstDifference;
        EXPECT_LE(largest, fullScaleUlp) << name << ": samples differ by up to " << largest;
    }
}

#endif

}  // namespace
