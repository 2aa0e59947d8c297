// TorvoVirusTi.so under the traffic of a playing session, all at once for a few seconds: the
// host's audio thread plays notes and pitch bend, its dispatcher thread changes parameters,
// reads them back and saves and loads the state (which reopens both ports), and the simulated
// synthesizer keeps sending patches and parameter changes to the MIDI input thread. Built with
// ThreadSanitizer too; here it must end without a deadlock, with both ports working.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "HeadlessHost.h"
#include "JackTestSupport.h"
#include "VirusTiBytes.h"

using namespace virusti_test;
using namespace std::chrono_literals;
using torvohost::LoadedPlugin;

namespace {

using VirusTiUnderLoad = WithSimulator;

TEST_F(VirusTiUnderLoad, AudioDispatcherAndMidiInputAtOnce)
{
    std::string error;
    auto plugin = LoadedPlugin::Load(std::string(TORVO_VST_DIR) + "/TorvoVirusTi.so", &error);
    ASSERT_TRUE(plugin) << error;
    synth->SetAnswersRequests(false);
    auto state = [&](uint32_t part) {
        return Chunk(synth->OutputPortName(), synth->InputPortName(), part, virussim::VirusSimulator::Dump(int(part)));
    };
    plugin->SetChunk(state(0));
    ASSERT_TRUE(synth->WaitForReceived(2));

    constexpr auto kDuration = 3s;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    auto running = [&] { return std::chrono::steady_clock::now() < end; };
    std::atomic<int> blocks{0}, loads{0}, changes{0};

    // One block of 256 frames every 5 ms, about the pace of a 44.1 kHz host.
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        for (int i = 0; running(); ++i) {
            const int note = 48 + i % 24;
            plugin->ProcessBlock(outputs, outputs, 256,
                                 {torvohost::NoteOn(0, 0, note, 100), torvohost::PitchBend(100, 0, (i * 397) % 16384),
                                  torvohost::NoteOff(200, 0, note)});
            ++blocks;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::thread dispatcher([&] {
        std::mt19937 random(7);
        for (int i = 0; running(); ++i) {
            const int index = int(random() % 240);
            plugin->SetParameter(index, float(random() % 1000) / 999.0f);
            plugin->GetParameter(int(random() % 240));
            plugin->ParameterDisplay(int(random() % 240));
            ++changes;
            if (i % 40 == 39) {
                const std::vector<uint8_t> saved = plugin->GetChunk();
                plugin->SetChunk(i % 80 == 79 ? saved : state(uint32_t(loads % 2)));
                ++loads;
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread synthesizer([&] {
        for (int i = 0; running(); ++i) {
            synth->SendDump(i % 2);
            synth->SendControlChange(i % 16, 10, i % 128);
            synth->SendParameterChange(0x71, 0, 1 + i % 13, i % 128);
            std::this_thread::sleep_for(15ms);
        }
    });
    audio.join();
    dispatcher.join();
    synthesizer.join();
    std::this_thread::sleep_for(100ms);  // what is still on its way lands before the checks

    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(loads.load(), 5);
    EXPECT_GT(changes.load(), 500);
    EXPECT_GT(plugin->AutomateCalls().size(), 240u) << "patches from the synthesizer were applied";

    // Both ports still work: a note goes out, a change comes in.
    synth->ClearReceived();
    plugin->SetChunk(state(0));
    ASSERT_TRUE(synth->WaitForReceived(2));
    plugin->ClearRecords();
    synth->SendControlChange(0, 5, 127);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (plugin->GetParameter(0) != 1.0f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(plugin->GetParameter(0), 1.0f);
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    const size_t before = synth->ReceivedCount();
    plugin->ProcessBlock(outputs, outputs, 64, {torvohost::NoteOn(0, 3, 40, 90)});
    ASSERT_TRUE(synth->WaitForReceived(before + 1));
    EXPECT_EQ(synth->Received().back().bytes, (Bytes{0x90, 40, 90}));
}

}  // namespace
