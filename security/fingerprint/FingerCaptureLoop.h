#pragma once

#include <functional>

namespace kvcard
{
class CardManager;

/**
    The capture-and-match loop behind the fingerprint identification window,
    free of any window so that it runs the same in tests.

    It captures a finger on the manager's reader and has the manager's card
    match it, try after try while the card allows, and leaves its verdict in
    the manager's identificationState: 10 verified (only once the card has
    confirmed the match), 7 no match, 6 attempts exhausted, 2 card error, 8 no
    finger in time; a card that allows no try at all gives 6 when its
    reference is blocked. A kit failure, a stop request or a card without
    enrolled fingers ends it without a verdict. It never returns with a capture of its
    own still running on the reader.
*/
class FingerCaptureLoop
{
public:
    struct Hooks
    {
        /** True once the loop is asked to stop. */
        std::function<bool()> stopRequested;
        /** Waits up to the given time, and returns early on a stop request. */
        std::function<void(int milliseconds)> pause;
        /** Called at the start of each try with the tries the card has left. */
        std::function<void(int triesLeft)> showTriesLeft;
        /** The share of the try's time left, from 1 down to 1/20. */
        std::function<void(double progress)> showProgress;
    };

    static constexpr int cyclesPerTry = 20;
    static constexpr int pauseMilliseconds = 800;
    static constexpr int fingerToMatch = 0;

    FingerCaptureLoop(CardManager& manager, Hooks hooks);

    void run();

private:
    enum class TryOutcome
    {
        finished,
        retry
    };

    TryOutcome runOneTry(int& triesLeft);
    bool awaitFinger();
    TryOutcome matchCapturedFinger(int& triesLeft);
    void noteBlockedReference();
    void confirmMatch();
    void abortOwnCapture();

    CardManager& manager;
    Hooks hooks;
    bool captureRunning = false;
};
} // namespace kvcard
