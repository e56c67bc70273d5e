// The fingerprint window on the test display: a real modal progress window
// whose thread captures through the emulated reader in real time.

#include "security/fingerprint/FingerVerify.h"
#include "security/fingerprint/SwipeFinger.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/security/fingerprint/EmulatedFingerCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace
{
using fingertest::EmulatedFingerCard;
using fingertest::presenting;
using kvcardkit::PresentedFinger;

// Calls the step on the message thread every 50 ms while the modal window
// runs, until the step answers true.
class WhileShown : public juce::Timer
{
public:
    explicit WhileShown(std::function<bool()> stepToRun) : step(std::move(stepToRun)) { startTimer(50); }
    ~WhileShown() override { stopTimer(); }

    void timerCallback() override
    {
        if (step())
            stopTimer();
    }

private:
    std::function<bool()> step;
};

template <typename ChildType> ChildType* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ChildType*>(child))
            return found;
    return nullptr;
}

juce::TextButton* findButton(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

bool showsText(juce::AlertWindow& window, const juce::String& text)
{
    return window.getDescription().contains(text);
}

int countDifferingPixels(const juce::Image& first, const juce::Image& second, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += first.getPixelAt(x, y) != second.getPixelAt(x, y) ? 1 : 0;
    return count;
}

class FingerVerifyWindowTest : public ::testing::Test
{
protected:
    /**
        The holder's other finger misses once; the retry waits for a finger, as a reader does, until the test presents
        the enrolled one. However late the window's loop looks (lateLooks: once, only after the retry's capture was
        polled, as on a loaded machine), it shows the tries left before the retry's verdict.
    */
    void missThenRetry(bool lateLooks)
    {
        auto script = presenting(PresentedFinger::other);
        script.once = true;
        card.insertCard(3, script);
        FingerVerify window(card.manager);
        auto& alert = *window.getAlertWindow();
        bool sawTwoTriesLeft = false;

        // The card's counter read under the card's lock, which the capture thread holds while the card matches.
        const auto retryPolledOrMissed = [&]
        {
            const auto lock = card.manager->lockCard();
            return card.cardTryCounter() < 2 ||
                   (card.cardTryCounter() == 2 && card.manager->identificationState == kvcard::identificationCapturing);
        };
        WhileShown holder(
            [&]
            {
                const auto cap = juce::Time::getMillisecondCounter() + 60000;
                while (lateLooks && !retryPolledOrMissed() && juce::Time::getMillisecondCounter() < cap)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            });
        WhileShown watcher(
            [&]
            {
                if (!showsText(alert, "you have 2 tries left"))
                    return false;
                sawTwoTriesLeft = true;
                guitest::saveSnapshot(alert, "fingerprint_window_retry");
                card.present(PresentedFinger::enrolled);
                return true;
            });

        EXPECT_TRUE(window.runThread());

        EXPECT_TRUE(sawTwoTriesLeft);
        EXPECT_EQ(card.manager->identificationState, kvcard::holderVerified);
        EXPECT_EQ(card.cardTryCounter(), 3) << "a match restores the card's tries";
    }

    EmulatedFingerCard card;
};

TEST_F(FingerVerifyWindowTest, OpensPlacedWithPictureAndProgressBarAndAbortEndsIt)
{
    card.insertCard(3, presenting(PresentedFinger::none));
    FingerVerify window(card.manager);
    auto& alert = *window.getAlertWindow();
    EXPECT_EQ(alert.getName(), "Identify yourself");

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::Point<int> expectedCentre(area.getX() + juce::roundToInt(area.getWidth() * 0.6),
                                          area.getY() + juce::roundToInt(area.getHeight() * 0.4));
    const auto openedAt = juce::Time::getMillisecondCounter();
    bool inspected = false;

    WhileShown inspector(
        [&]
        {
            // Read once shown; the cap (within the try's 16 s, after which the window closes) only ends a hung
            // opening, and what it then shows fails below.
            const bool waitedLongEnough = juce::Time::getMillisecondCounter() - openedAt > 10000;
            if (!waitedLongEnough &&
                !(alert.isShowing() && alert.isCurrentlyModal() && showsText(alert, "you have 3 tries left")))
                return false;

            inspected = alert.isShowing() && alert.isCurrentlyModal();
            const auto centre = alert.getScreenBounds().getCentre();
            EXPECT_NEAR(centre.x, expectedCentre.x, 1);
            EXPECT_NEAR(centre.y, expectedCentre.y, 1);

            auto* picture = findChild<SwipeFinger>(alert);
            auto* progressBar = findChild<juce::ProgressBar>(alert);
            EXPECT_NE(picture, nullptr);
            EXPECT_NE(progressBar, nullptr);
            if (picture != nullptr && progressBar != nullptr)
            {
                EXPECT_EQ(picture->getBounds(), juce::Rectangle<int>(24, 24, 76, 100));
                EXPECT_TRUE(picture->isShowing());
                EXPECT_TRUE(progressBar->isShowing());
                EXPECT_TRUE(alert.getLocalBounds().contains(progressBar->getBounds()));

                const auto shot = guitest::saveSnapshot(alert, "fingerprint_window");
                EXPECT_TRUE(shot.existsAsFile()) << shot.getFullPathName();
                // The picture really is part of what the window shows.
                const auto withPicture = alert.createComponentSnapshot(alert.getLocalBounds(), true, 1.0f);
                picture->setVisible(false);
                const auto withoutPicture = alert.createComponentSnapshot(alert.getLocalBounds(), true, 1.0f);
                picture->setVisible(true);
                EXPECT_GT(countDifferingPixels(withPicture, withoutPicture, picture->getBounds()), 500);
            }

            auto* abort = findButton(alert, "Abort");
            EXPECT_NE(abort, nullptr);
            if (abort != nullptr)
                abort->triggerClick();
            else
                alert.exitModalState(0);
            return true;
        });

    const bool finished = window.runThread();

    EXPECT_TRUE(inspected) << "the window did not show the tries left in time";
    EXPECT_FALSE(finished) << "Abort must answer false";
    EXPECT_FALSE(window.isThreadRunning());
    EXPECT_FALSE(alert.isVisible());
    EXPECT_EQ(card.manager->identificationState, kvcard::identificationCapturing) << "no verdict";
    // The thread ended on its own and stopped the capture on its way out.
    EXPECT_FALSE(card.readerIsCapturing());
    EXPECT_FALSE(card.cardHolderVerified());
}

TEST_F(FingerVerifyWindowTest, OneTryLeftIsSaidInTheSingular)
{
    card.insertCard(1, presenting(PresentedFinger::none));
    FingerVerify window(card.manager);
    auto& alert = *window.getAlertWindow();
    bool sawSingular = false;

    WhileShown watcher(
        [&]
        {
            if (!showsText(alert, "you have 1 try left"))
                return false;
            sawSingular = true;
            if (auto* abort = findButton(alert, "Abort"))
                abort->triggerClick();
            else
                alert.exitModalState(0);
            return true;
        });

    EXPECT_FALSE(window.runThread());
    EXPECT_TRUE(sawSingular);
}

TEST_F(FingerVerifyWindowTest, MatchClosesTheWindowWithTheHolderVerified)
{
    card.insertCard(3, presenting(PresentedFinger::enrolled, 1));
    FingerVerify window(card.manager);

    EXPECT_TRUE(window.runThread());

    EXPECT_EQ(card.manager->identificationState, kvcard::holderVerified);
    EXPECT_TRUE(card.cardHolderVerified());
    EXPECT_FALSE(window.getAlertWindow()->isVisible());
}

TEST_F(FingerVerifyWindowTest, MissShowsTwoTriesLeftAndTheRetryMatches)
{
    missThenRetry(false);
}

TEST_F(FingerVerifyWindowTest, MissShowsTwoTriesLeftHoweverLateTheWindowLooks)
{
    missThenRetry(true);
}

} // namespace
