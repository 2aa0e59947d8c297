// TorvoCrusher.so as a host drives it from two threads at once: the audio thread runs blocks
// while the host's thread moves parameters and loads states through the generic chunk (which
// sets every parameter in turn), reading values and display texts back as a host's window does.
// Built with ThreadSanitizer too, where an unguarded value shared by the two threads is a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "HeadlessHost.h"

using torvohost::LoadedPlugin;

namespace {

std::unique_ptr<LoadedPlugin> LoadCrusher()
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoCrusher.so", &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// The generic chunk: each parameter as an unsigned 32-bit fraction of 0xFFFFFFFF, little-endian.
std::vector<uint8_t> ChunkOf(const std::vector<float>& values)
{
    std::vector<uint8_t> chunk;
    for (float v : values) {
        const auto u = static_cast<uint32_t>(std::lround(double(v) * 4294967295.0));
        for (int b = 0; b < 4; ++b)
            chunk.push_back(static_cast<uint8_t>(u >> (8 * b)));
    }
    return chunk;
}

struct Block {
    std::vector<float> in0, in1, out0, out1;
    explicit Block(int frames) : in0(size_t(frames)), in1(size_t(frames)), out0(size_t(frames)), out1(size_t(frames)) {}
    void Fill(int seed)
    {
        for (size_t i = 0; i < in0.size(); ++i) {
            in0[i] = float(int((i + size_t(seed)) * 37 % 200) - 100) / 230.0f;
            in1[i] = float(int((i + size_t(seed)) * 11 % 146) - 73) / 170.0f;
        }
    }
    void Silence()
    {
        std::fill(in0.begin(), in0.end(), 0.0f);
        std::fill(in1.begin(), in1.end(), 0.0f);
    }
    void Run(LoadedPlugin& plugin)
    {
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        plugin.ProcessBlock(ins, outs, int(in0.size()));
    }
};

TEST(CrusherThreads, ParametersAndStateLoadsWhileProcessing)
{
    auto plugin = LoadCrusher();
    ASSERT_TRUE(plugin);
    // The values the host's thread moves between; the last chunk it loads is `last` (Rate at
    // its top, so every sample takes a new held value and no hold phase tells two runs apart).
    const std::vector<std::vector<float>> states = {
        {1.0f, 1.0f, 1.0f, 0.9f, 0.58f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.3f, 0.7f, 0.2f, 0.9f},
        {0.25f, 0.75f, 0.1f, 1.0f, 0.5f}};
    const std::vector<float> last = {0.6f, 0.4f, 1.0f, 0.55f, 0.3f};
    std::vector<std::vector<uint8_t>> chunks;
    for (const auto& s : states)
        chunks.push_back(ChunkOf(s));

    std::atomic<bool> hostDone{false};
    bool finite = true;
    std::thread audio([&] {
        Block block(64);
        // At least as many blocks as the host makes changes, and on until it has finished.
        for (int i = 0; i < 4000 || !hostDone.load(); ++i) {
            block.Fill(i);
            block.Run(*plugin);
            for (size_t k = 0; k < block.out0.size(); ++k) {
                if (!std::isfinite(block.out0[k]) || block.out0[k] != block.out1[k])
                    finite = false;
            }
        }
    });
    std::thread host([&] {
        for (int i = 0; i < 4000; ++i) {
            const int index = i % 5;
            plugin->SetParameter(index, float((i * 7919) % 1000) / 999.0f);
            if (i % 50 == 0)
                plugin->SetChunk(chunks[size_t(i / 50) % chunks.size()]);
            if (i % 10 == 0)
                plugin->ParameterDisplay(index);
            plugin->GetParameter(index);
            // Let the audio thread run between changes now and then, as a host's GUI does.
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        plugin->SetChunk(ChunkOf(last));
        hostDone.store(true);
    });
    host.join();
    audio.join();
    EXPECT_TRUE(finite) << "a sample that is not a finite number, or outputs that differ";

    // The last state the host loaded is the one the audio thread plays from now on: the same
    // samples as a fresh instance given that state, once both have gone silent.
    auto reference = LoadCrusher();
    ASSERT_TRUE(reference);
    reference->SetChunk(ChunkOf(last));
    EXPECT_EQ(plugin->GetChunk(), reference->GetChunk());
    for (LoadedPlugin* p : {plugin.get(), reference.get()}) {
        Block silence(512);
        silence.Silence();
        bool zero = false;
        for (int i = 0; i < 200 && !zero; ++i) {
            silence.Run(*p);
            zero = std::all_of(silence.out0.begin(), silence.out0.end(), [](float v) { return v == 0.0f; });
        }
        ASSERT_TRUE(zero);
    }
    Block played(512), expected(512);
    played.Fill(3);
    expected.Fill(3);
    played.Run(*plugin);
    expected.Run(*reference);
    EXPECT_EQ(played.out0, expected.out0);
}

}  // namespace
