// The error box: what a recorder sees, the hand-off from other threads to JUCE's message
// thread without waiting, and one real box on the X server, dismissed by a click.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "ErrorBox.h"
#include "ErrorBoxRecorder.h"
#include "GuiRuntime.h"
#include "RecordingPlugin.h"
#include "ScopedEnv.h"
#include "StreamCapture.h"

using namespace testing_support;

namespace {

class ErrorBox : public ::testing::Test {
protected:
    void SetUp() override { FakeHost::current = &host; }
    void TearDown() override { FakeHost::current = nullptr; }
    FakeHost host;
};

TEST_F(ErrorBox, RecorderSeesTitleTextAndCount)
{
    Instance instance;  // JUCE's GUI side up
    ErrorBoxRecorder recorder;
    HALCYR::RunOnMessageThread([] {
        HALCYR::ShowErrorBox("TorvoVirusTi: Could not open MIDI output device.");
        HALCYR::ShowErrorBox("Failed saving file.");
    });
    HALCYR::RunOnMessageThread([] { HALCYR::ShowErrorBox(""); });
    // On the message thread the box is shown inside the call: all three are there already.
    const std::vector<ErrorBoxRecorder::Box> boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"TorvoVirusTi: Could not open MIDI output device.", "Failed saving file.", ""}));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.title, "Error");
        EXPECT_TRUE(box.onMessageThread);
    }
}

// From a thread that is not JUCE's message thread (the host's dispatcher in a state load) the
// box is handed over and the caller goes on at once, even while the message thread is busy.
TEST_F(ErrorBox, OtherThreadsHandTheBoxOverWithoutWaiting)
{
    Instance instance;
    ErrorBoxRecorder recorder;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    juce::MessageManager::callAsync([released, &busy] {
        busy.set_value();
        released.wait();
    });
    busy.get_future().wait();

    HALCYR::ShowErrorBox("from the dispatcher");
    std::thread([] { HALCYR::ShowErrorBox("from another thread"); }).join();
    EXPECT_TRUE(recorder.Boxes().empty());  // the message thread has not got to them yet

    release.set_value();
    ASSERT_TRUE(recorder.WaitFor(2));
    const std::vector<ErrorBoxRecorder::Box> boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "from the dispatcher");
    EXPECT_EQ(boxes[1].text, "from another thread");
    EXPECT_TRUE(boxes[0].onMessageThread);
    EXPECT_TRUE(boxes[1].onMessageThread);
}

TEST_F(ErrorBox, WithoutTheGuiSideTheRecorderStillHearsOfIt)
{
    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    ErrorBoxRecorder recorder;
    HALCYR::ShowErrorBox("no GUI");
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "no GUI");
    EXPECT_FALSE(recorder.Boxes()[0].onMessageThread);
}

// The open box, as the message thread sees it: its title and text, and where its button is.
struct OpenBox {
    bool open = false;
    std::string title;
    std::string text;
    juce::ComponentPeer* peer = nullptr;
    juce::Point<float> button;
};

OpenBox Inspect()
{
    OpenBox box;
    HALCYR::RunOnMessageThread([&] {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr || !alert->isShowing())
            return;
        box.open = true;
        box.title = alert->getName().toStdString();
        // The box describes itself as its title, a full stop and its text.
        box.text = alert->getDescription().fromFirstOccurrenceOf(". ", false, false).toStdString();
        box.peer = alert->getPeer();
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child))
                box.button = alert->getLocalPoint(button, button->getLocalBounds().getCentre()).toFloat();
    });
    return box;
}

bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}


// A box JUCE cannot show (it would dereference the screen it cannot find) is written to
// standard error as one line, and nothing waits for it.
TEST_F(ErrorBox, BoxesThatCannotBeShownGoToStandardError)
{
    struct Row {
        const char* what;
        bool guiUp;
        const char* display;  // DISPLAY while the box is due; empty counts as unset
        bool onMessageThread;
    };
    const Row rows[] = {
        {"JUCE's GUI side down", false, nullptr, false},
        {"DISPLAY unset, from the host's thread", true, "", false},
        {"DISPLAY unset, on the message thread", true, "", true},
        {"no X server where DISPLAY points", true, ":977", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<ScopedEnv> display;
        if (row.display != nullptr)
            display = std::make_unique<ScopedEnv>("DISPLAY", row.display);
        std::unique_ptr<Instance> instance;
        if (row.guiUp)
            instance = std::make_unique<Instance>();
        const std::string text = std::string("TorvoVirus: Could not open MIDI input device (") + row.what + ").";
        const std::string line = "Error: " + text + "\n";
        torvo_testing::StreamCapture captured(stderr);
        if (row.onMessageThread) {
            HALCYR::RunOnMessageThread([&] { HALCYR::ShowErrorBox(text); });
            // Shown there, the box would have been inside the call: so is the line.
            EXPECT_NE(captured.Text().find(line), std::string::npos);
        } else {
            HALCYR::ShowErrorBox(text);
        }
        EXPECT_TRUE(WaitFor([&] { return captured.Text().find(line) != std::string::npos; }))
            << "standard error has: " << captured.Text();
        bool modal = false;
        HALCYR::RunOnMessageThread([&] { modal = juce::Component::getCurrentlyModalComponent() != nullptr; });
        EXPECT_FALSE(modal) << "a box is open";
    }
}

void Click(juce::ComponentPeer* peer, juce::Point<float> at)
{
    HALCYR::RunOnMessageThread([&] {
        const auto time = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent(mouse, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                               time);
        peer->handleMouseEvent(mouse, at, juce::ModifierKeys(), 1.0f, 0.0f, time + 30);
    });
}

TEST_F(ErrorBox, RealBoxIsShownOnTheServerAndDismissedByItsButton)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (scripts/test.sh starts Xvfb)";
    Instance instance;
    HALCYR::ShowErrorBox("TorvoMorvane: Could not open MIDI input device.");
    ASSERT_TRUE(WaitFor([] { return Inspect().open; })) << "no box appeared";
    const OpenBox box = Inspect();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "TorvoMorvane: Could not open MIDI input device.");
    ASSERT_NE(box.peer, nullptr);
    bool mapped = false;
    HALCYR::RunOnMessageThread([&] { mapped = box.peer->getComponent().isShowing() && box.peer->getNativeHandle(); });
    EXPECT_TRUE(mapped);

    // The message thread goes on delivering while the box is open.
    std::promise<void> delivered;
    juce::MessageManager::callAsync([&] { delivered.set_value(); });
    EXPECT_EQ(delivered.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    Click(box.peer, box.button);
    EXPECT_TRUE(WaitFor([] { return !Inspect().open; })) << "the click did not dismiss the box";
    int modal = -1;
    HALCYR::RunOnMessageThread([&] { modal = juce::ModalComponentManager::getInstance()->getNumModalComponents(); });
    EXPECT_EQ(modal, 0);
}

// The last instance closing while a box is open ends the box's modal loop instead of hanging.
TEST_F(ErrorBox, ClosingTheLastInstanceEndsAnOpenBox)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X server (scripts/test.sh starts Xvfb)";
    auto instance = std::make_unique<Instance>();
    HALCYR::ShowErrorBox("still open at close");
    ASSERT_TRUE(WaitFor([] { return Inspect().open; }));
    instance.reset();
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

}  // namespace
