// The three threads that meet in the librarian, all at once: RtMidi's input thread stores the
// synthesizer's dumps while the host's thread saves and loads the state (closing and
// reopening the ports under the arriving dumps) and JUCE's message thread refreshes an editor
// and asks for patches. Built with ThreadSanitizer in build-tsan/ too.
#include <atomic>
#include <thread>

#include "JackTestSupport.h"
#include "LibrarianTestSupport.h"

namespace {

using namespace librarian_test;
using virussim::VirusSimulator;

// Reads what a real editor reads on every refresh.
class ReadingEditor : public FakeEditor {
public:
    explicit ReadingEditor(TorvoVirus* plugin) : plugin(plugin) {}
    void Refresh() override
    {
        FakeEditor::Refresh();
        for (int k = 0; k < 16; ++k)
            names += plugin->GetPatch(k).GetName().size();
        opened += plugin->IsInputOpen() && plugin->IsOutputOpen();
        ports += plugin->GetInputPortName().size();
    }

private:
    TorvoVirus* plugin;
    size_t names = 0;
    int opened = 0;
    size_t ports = 0;
};

// Each slot k only ever holds the synthesizer's dump of part k or nothing, whichever thread
// wrote it last; a saved chunk is always whole.
void ExpectConsistent(TorvoVirus& plugin, const Bytes& chunk)
{
    for (int k = 0; k < 16; ++k) {
        const Bytes data = plugin.GetPatch(k).data;
        EXPECT_TRUE(data.empty() || data == VirusSimulator::Dump(k)) << "slot " << k;
    }
    size_t at = 5;
    for (int k = 0; k < 16 && at + 4 <= chunk.size(); ++k) {
        const size_t length = (size_t(chunk[at]) << 24) | (size_t(chunk[at + 1]) << 16) |
                              (size_t(chunk[at + 2]) << 8) | size_t(chunk[at + 3]);
        EXPECT_TRUE(length == 0 || length == 524) << "slot " << k;
        at += 4 + length;
    }
    EXPECT_LE(at, chunk.size());
}

using LibrarianThreads = WithSimulator;

TEST_F(LibrarianThreads, DumpsArriveWhileTheHostSavesAndLoadsState)
{
    StdoutCapture out;
    TorvoVirus plugin;
    std::unique_ptr<ReadingEditor> editor;
    HALCYR::RunOnMessageThread([&] {
        editor = std::make_unique<ReadingEditor>(&plugin);
        plugin.RegisterEditor(editor.get());
    });
    std::vector<Bytes> dumps;
    for (int k = 0; k < 16; ++k)
        dumps.push_back(k % 3 == 0 ? VirusSimulator::Dump(k) : Bytes{});
    const Bytes chunk = MakeChunk(dumps, synth->OutputPortName(), synth->InputPortName());
    plugin.LoadState(chunk);
    ASSERT_TRUE(plugin.IsInputOpen());

    // The message thread asks for a patch now and then, as the editor's Recv buttons do.
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    std::thread asker([&] {
        for (int k = 0; !stop; k = (k + 1) % 16) {
            HALCYR::RunOnMessageThread([&] {
                if (plugin.RequestPatch(k))
                    ++requests;
            });
            std::this_thread::sleep_for(3ms);
        }
    });
    std::thread feeder([&] {
        for (int i = 0; !stop; ++i) {
            synth->SendDump(i % 16);
            std::this_thread::sleep_for(1ms);
        }
    });

    for (int round = 0; round < 12; ++round) {
        const Bytes saved = plugin.SaveState();
        ExpectConsistent(plugin, saved);
        plugin.LoadState(round % 2 == 0 ? saved : chunk);
    }
    stop = true;
    feeder.join();
    asker.join();

    EXPECT_TRUE(plugin.IsInputOpen());
    EXPECT_TRUE(plugin.IsOutputOpen());
    EXPECT_GT(requests, 0);
    EXPECT_TRUE(WaitUntil([&] { return editor->refreshes > 0; }));
    EXPECT_GT(out.Count(kRefreshLine), 0);
    ExpectConsistent(plugin, plugin.SaveState());
    HALCYR::RunOnMessageThread([&] {
        plugin.UnregisterEditor(editor.get());
        editor.reset();
    });
    EXPECT_EQ(editor, nullptr);
}

// Plug-ins closed while dumps are still coming in and their refreshes still queued.
TEST_F(LibrarianThreads, DestroyedWhileDumpsArrive)
{
    StdoutCapture out;
    for (int round = 0; round < 6; ++round) {
        // Held before the input opens: dumps the simulator still has queued from the round
        // before arrive as soon as it does, and their refreshes pile up behind the hold too.
        MessageThreadHold busy;
        auto plugin = std::make_unique<TorvoVirus>();
        plugin->LoadState(MakeChunk({}, synth->OutputPortName(), synth->InputPortName()));
        ASSERT_TRUE(plugin->IsInputOpen());
        for (int k = 0; k < 16; ++k)
            synth->SendDump(k);
        WaitUntil([&] { return !plugin->GetPatch(round % 16).data.empty(); });
        plugin.reset();
        busy.Release();
        DrainMessageThread();
    }
    EXPECT_EQ(out.Count(kRefreshLine), 0) << "a refresh reached a plug-in after its end";
}

}  // namespace
