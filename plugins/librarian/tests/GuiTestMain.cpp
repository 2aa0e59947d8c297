// The librarian's class-level tests run with JUCE's GUI side up, as it is while a plug-in
// instance lives: its message thread delivers the refreshes and the boxes.
#include <gtest/gtest.h>

#include "GuiRuntime.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    HALCYR::AcquireGui();
    const int result = RUN_ALL_TESTS();
    HALCYR::ReleaseGui();
    return result;
}
