// The set of live instances and JUCE's GUI side, which lives exactly while an instance does.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

#include "ModalLoops.h"
#include "RecordingPlugin.h"

using namespace testing_support;

namespace {

// Only looks the manager up. MessageManager::getInstance() would create one, and the check would
// then make its own answer true.
bool GuiRunning() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

// Deleted by shutdownJuce_GUI: shows whether a shutdown happened in between.
struct ShutdownProbe : juce::DeletedAtShutdown {
    explicit ShutdownProbe(bool* flag) : deleted(flag) {}
    ~ShutdownProbe() override { *deleted = true; }
    // Must point to a flag that outlives the probe, since the write happens during JUCE's
    // shutdown.
    bool* deleted;
};

class Lifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeHost::current = &host;
        ASSERT_EQ(HALCYR::LiveInstanceCount(), 0u);
        ASSERT_FALSE(GuiRunning());
    }
    void TearDown() override { FakeHost::current = nullptr; }
    FakeHost host;
};

TEST_F(Lifetime, TwoInstancesShareOneStartOfJuce)
{
    bool shutDown = false;
    auto first = std::make_unique<Instance>();
    ASSERT_TRUE(GuiRunning());
    new ShutdownProbe(&shutDown);
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    // JUCE runs on the framework's GUI thread, not on the host's.
    EXPECT_FALSE(manager->isThisTheMessageThread());

    auto second = std::make_unique<Instance>();
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 2u);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), manager);

    first.reset();
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 1u);
    EXPECT_TRUE(GuiRunning());
    EXPECT_FALSE(shutDown);

    second.reset();
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 0u);
    EXPECT_FALSE(GuiRunning());
    EXPECT_TRUE(shutDown);
}

TEST_F(Lifetime, StartedAgainAfterTheLastClose)
{
    for (int round = 0; round < 3; ++round) {
        Instance instance;
        EXPECT_TRUE(GuiRunning());
        EXPECT_TRUE(HALCYR::IsLiveInstance(static_cast<HALCYR::PluginWrapper*>(instance.effect->user)));
        instance.Close();
        EXPECT_FALSE(GuiRunning());
    }
}

TEST_F(Lifetime, ThrowingConstructorGivesNullAndLeavesNothing)
{
    RecordingConfig c;
    c.throwInConstructor = true;
    Instance failed(c);
    EXPECT_EQ(failed.effect, nullptr);
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 0u);
    // Nothing stays started for an instance that never came to be.
    EXPECT_FALSE(GuiRunning());

    Instance live;
    Instance failedWhileAnotherLives(c);
    EXPECT_EQ(failedWhileAnotherLives.effect, nullptr);
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 1u);
    EXPECT_TRUE(GuiRunning());
}

TEST_F(Lifetime, NoFactoryGivesNull)
{
    // Does not leak into other tests, because the Instance constructor registers the recording
    // factory again.
    HALCYR::RegisterPluginFactory(nullptr);
    EXPECT_EQ(VSTPluginMain(&FakeHost::AudioMaster), nullptr);
    EXPECT_FALSE(GuiRunning());
}

TEST_F(Lifetime, ClosePostedMessagesAreDeliveredBeforeShutdown)
{
    bool delivered = false;
    {
        Instance instance;
        // The flag is declared outside the inner scope, so the reference still holds when the
        // message runs during the instance's close.
        juce::MessageManager::callAsync([&delivered] { delivered = true; });
    }
    EXPECT_TRUE(delivered);
}

TEST_F(Lifetime, ClosingDeletesThePluginBeforeLeavingTheSet)
{
    Instance instance;
    size_t liveWhenDeleted = 0;
    instance.plugin->onDestroy = [&] { liveWhenDeleted = HALCYR::LiveInstanceCount(); };
    instance.Close();
    EXPECT_EQ(liveWhenDeleted, 1u);
    EXPECT_EQ(HALCYR::LiveInstanceCount(), 0u);
}

// An effClose that reaches the message thread inside a modal loop of ours (a host closing from a
// callback the editor made while a box is open) deletes the instance there once the loop is over.
// As the last instance it cannot wait for the GUI side to stop: the GUI thread ends by itself,
// and the next creation waits for that and starts it again.
TEST_F(Lifetime, LastInstanceDeletedInsideAMessageEndsTheGuiSideByItself)
{
    Instance first;
    bool shutDown = false;
    new ShutdownProbe(&shutDown);
    AEffect* effect = first.effect;
    first.effect = nullptr;
    first.plugin = nullptr;
    HALCYR::RunOnMessageThread([effect] {
        const HALCYR::ModalLoopScope loop;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HALCYR::LiveInstanceCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(HALCYR::LiveInstanceCount(), 0u) << "the instance was never deleted";

    Instance second;
    EXPECT_TRUE(shutDown);
    EXPECT_TRUE(GuiRunning());
    second.Close();
    EXPECT_FALSE(GuiRunning());
}

}  // namespace
