// Checking that something did not happen needs every message already on its
// way to have arrived: a button's click reaches its listeners by way of two
// posted messages, and what they post arrives behind them.

#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

/** Sends an action message for each click, as the program's views do. */
class ClickForwarder : public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    void buttonClicked(juce::Button* button) override { sendActionMessage(button->getName()); }
};

class ActionCounter : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override
    {
        received.add(message);
        // A listener's own reaction, one generation further.
        juce::MessageManager::callAsync([this] { ++reactions; });
    }

    juce::StringArray received;
    int reactions = 0;
};

TEST(PostedMessages, EverythingAClickSetsGoingHasArrivedAfterDelivery)
{
    juce::TextButton button("Save");
    ClickForwarder forwarder;
    ActionCounter counter;
    button.addListener(&forwarder);
    forwarder.addActionListener(&counter);

    button.triggerClick();
    EXPECT_TRUE(counter.received.isEmpty()) << "a click is delivered later, not at once";
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(counter.received, juce::StringArray("Save"));
    EXPECT_EQ(counter.reactions, 1);

    forwarder.removeActionListener(&counter);
    button.removeListener(&forwarder);
}

TEST(PostedMessages, DeliveryWithNothingPostedEndsAtOnce)
{
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(guitest::deliverPostedMessages());
}
} // namespace
