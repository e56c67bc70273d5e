// A real window on the (virtual) display: opens, is painted by the running
// message loop, gives a screenshot and closes again.

#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class PaintCountingContent : public juce::Component
{
public:
    PaintCountingContent() { setSize(320, 200); }

    void paint(juce::Graphics& g) override
    {
        ++paintCount;
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colours::darkblue);
        g.fillRect(getLocalBounds().reduced(20).removeFromTop(40));
        g.setFont(16.0f);
        g.drawText("Tarnil GUI test", getLocalBounds().reduced(20), juce::Justification::centred);
    }

    int paintCount = 0;
};

class OneShotTimer : public juce::Timer
{
public:
    void timerCallback() override
    {
        stopTimer();
        fired = true;
    }

    bool fired = false;
};

TEST(GuiSmoke, WindowOpensPaintsGivesScreenshotAndCloses)
{
    auto& desktop = juce::Desktop::getInstance();
    const int componentsBefore = desktop.getNumComponents();

    auto window = std::make_unique<juce::DocumentWindow>("Tarnil smoke", juce::Colours::lightgrey,
                                                         juce::DocumentWindow::closeButton);
    auto* content = new PaintCountingContent();
    window->setContentOwned(content, true);
    window->setUsingNativeTitleBar(false);
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setVisible(true);

    OneShotTimer timer;
    timer.startTimer(50);

    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return content->paintCount > 0 && timer.fired; }, 60000))
        << "the message loop neither painted the window nor ran the timer";
    EXPECT_TRUE(window->isOnDesktop());
    ASSERT_NE(window->getPeer(), nullptr);
    EXPECT_TRUE(window->isShowing());
    EXPECT_EQ(desktop.getNumComponents(), componentsBefore + 1);

    const auto shot = guitest::saveSnapshot(*window, "gui_smoke_window");
    ASSERT_TRUE(shot.existsAsFile()) << shot.getFullPathName();
    const auto readBack = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(readBack.isValid());
    EXPECT_EQ(readBack.getWidth(), window->getWidth());
    EXPECT_EQ(readBack.getHeight(), window->getHeight());
    // The content's blue band shows through, so the snapshot holds a painted window.
    const auto contentOrigin = window->getLocalPoint(content, juce::Point<int>());
    EXPECT_EQ(readBack.getPixelAt(contentOrigin.x + 30, contentOrigin.y + 30).getARGB(),
              juce::Colours::darkblue.getARGB());

    window.reset();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(desktop.getNumComponents(), componentsBefore);
}

} // namespace
