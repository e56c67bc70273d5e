#pragma once

#include "security/fingerprint/SwipeFinger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace kvcard
{
class CardManager;
}

/**
    The modal fingerprint identification window: a progress window showing the
    fingerprint picture, the tries left and a falling progress bar while its own
    thread captures a finger on the card manager's reader and has the card match
    it (kvcard::FingerCaptureLoop). runThread() shows it until the thread ends,
    or answers false when the holder pressed "Abort"; the verdict is then in the
    manager's identificationState.
*/
class FingerVerify : public juce::ThreadWithProgressWindow
{
public:
    static constexpr int cancelTimeOutMilliseconds = 2000;

    explicit FingerVerify(std::shared_ptr<kvcard::CardManager> cardManager);
    ~FingerVerify() override;

    void run() override;

private:
    /** Hands the capture thread's progress to the bar on the message thread. */
    class ProgressRelay : public juce::Timer
    {
    public:
        explicit ProgressRelay(FingerVerify& owner) : window(owner) {}
        ~ProgressRelay() override { stopTimer(); }
        void timerCallback() override { window.shownProgress = window.capturedProgress.load(); }

    private:
        FingerVerify& window;
    };

    std::unique_ptr<SwipeFinger> picture;
    std::shared_ptr<kvcard::CardManager> cardManager;
    /** Written by the capture thread. */
    std::atomic<double> capturedProgress { 0.0 };
    /** Read by the progress bar; written on the message thread only. */
    double shownProgress = 0.0;
    ProgressRelay relay { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FingerVerify)
};
