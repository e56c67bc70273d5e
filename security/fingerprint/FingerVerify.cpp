#include "security/fingerprint/FingerVerify.h"

#include "security/card/CardManager.h"
#include "security/fingerprint/FingerCaptureLoop.h"

#include <utility>

namespace
{
juce::String triesLeftText(int triesLeft)
{
    return TRANS("you have ") + juce::String(triesLeft) + (triesLeft == 1 ? TRANS(" try left") : TRANS(" tries left"));
}
} // namespace

FingerVerify::FingerVerify(std::shared_ptr<kvcard::CardManager> manager)
    // The window's own bar would read a value that the capture thread writes; this one reads a relayed copy.
    : juce::ThreadWithProgressWindow(TRANS("Identify yourself"), false, true, cancelTimeOutMilliseconds, TRANS("Abort"),
                                     nullptr),
      picture(std::make_unique<SwipeFinger>()), cardManager(std::move(manager))
{
    auto* window = getAlertWindow();
    window->addProgressBarComponent(shownProgress);
    relay.startTimer(100);

    // The window sizes and centres itself whenever its text changes while it is
    // hidden, which would undo the placement below when the thread's first text
    // arrives as the window opens. Giving it that text now keeps the placement.
    if (const int triesLeft = cardManager->triesLeft; triesLeft > 0)
    {
        setStatusMessage(triesLeftText(triesLeft));
        window->setMessage(triesLeftText(triesLeft));
    }

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        window->setCentrePosition(area.getX() + juce::roundToInt(area.getWidth() * 0.6),
                                  area.getY() + juce::roundToInt(area.getHeight() * 0.4));
    }

    picture->setTopLeftPosition(24, 24);
    window->addAndMakeVisible(*picture);
}

FingerVerify::~FingerVerify()
{
    // The thread uses the manager: it ends before the share is released.
    stopThread(cancelTimeOutMilliseconds);
}

void FingerVerify::run()
{
    kvcard::FingerCaptureLoop::Hooks hooks;
    hooks.stopRequested = [this] { return threadShouldExit(); };
    // The thread's own wait wakes at once when a cancel asks the thread to stop.
    hooks.pause = [this](int milliseconds) { wait(milliseconds); };
    hooks.showTriesLeft = [this](int triesLeft) { setStatusMessage(triesLeftText(triesLeft)); };
    hooks.showProgress = [this](double progress) { capturedProgress = progress; };

    try
    {
        kvcard::FingerCaptureLoop(*cardManager, std::move(hooks)).run();
    }
    catch (...)
    {
        // Nothing escapes the window's thread; the verdict stays as it stood.
    }
}
