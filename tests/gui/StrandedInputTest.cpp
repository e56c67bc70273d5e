// A click that a round trip to the X server read into the X library's queue, outside the handler of the
// connection's socket, is still delivered: the lost click that waited for the next pointer move.

#include "gui/StrandedInput.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"

#include <gtest/gtest.h>

namespace
{
TEST(StrandedInput, AClickReadIntoTheQueueByARoundTripIsStillDelivered)
{
    strandedinput::watch();
    juce::DocumentWindow window("Stranded", juce::Colours::white, juce::DocumentWindow::closeButton);
    juce::TextButton button("Sign");
    button.setSize(200, 60);
    window.setUsingNativeTitleBar(false);
    window.setContentNonOwned(&button, true);
    window.setTopLeftPosition(60, 60);
    window.setVisible(true);
    window.toFront(true);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return button.isShowing(); }, 60000));
    ASSERT_TRUE(guitest::deliverPostedMessages());

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    int queuedAfterRoundTrip = -1;
    // All in one message, as a timer's pointer query runs: the click reaches the connection, then the round
    // trip reads it into the queue, and the socket has nothing left to wake the loop with.
    juce::MessageManager::callAsync(
        [&]
        {
            if (guitest::clickOn(button))
            {
                strandedinput::roundTrip();
                queuedAfterRoundTrip = strandedinput::queuedEvents();
            }
        });
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return queuedAfterRoundTrip >= 0; }, 60000));
    EXPECT_GT(queuedAfterRoundTrip, 0) << "the round trip left nothing in the queue: the case was not set up";
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return clicks == 1; }, 20000))
        << "the click stayed in the queue until the next pointer move";
    window.clearContentComponent();
}
} // namespace
