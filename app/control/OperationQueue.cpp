#include "app/control/OperationQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace
{
const int cancelTickMilliseconds = 50;

/** Dismisses every dialog and progress window as it appears, so that the operation under them unwinds. */
class OperationCanceller : public juce::Timer
{
public:
    OperationCanceller()
    {
        timerCallback();
        startTimer(cancelTickMilliseconds);
    }
    ~OperationCanceller() override { stopTimer(); }

    void timerCallback() override { dismissAll(); }

    static void dismissAll()
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    }
};
} // namespace

OperationQueue::OperationQueue(std::function<void()> decided, std::function<void()> end)
    : quitDecided(std::move(decided)), endProgram(std::move(end))
{
}

OperationQueue::~OperationQueue() = default;

void OperationQueue::run(std::function<void()> step, bool closesProgram)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (stage != Stage::open)
    {
        // A second close while the end shows its last words: they go, and the end goes on.
        if (closesProgram && stage == Stage::ended)
            OperationCanceller::dismissAll();
        return;
    }
    if (closesProgram)
    {
        ++closesPending;
        step = [this, close = std::move(step)]
        {
            close();
            closeReturned();
        };
    }
    if (depth > 0)
    {
        // A message handed over by a dialog's loop would change the document under the operation that waits.
        held.push_back(std::move(step));
        if (closesProgram)
            startCancelling();
        return;
    }
    runAsOperation(step);
    runHeld();
}

void OperationQueue::quit()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (stage != Stage::open)
        return;
    stage = Stage::quitDecided;
    held.clear();
    if (quitDecided)
        quitDecided();
    tellNoClosePending();
    if (depth > 0)
    {
        // Ending the message loop under a nested one would leave that loop spinning: the operation ends first.
        startCancelling();
        return;
    }
    end();
}

void OperationQueue::whenNoClosePending(std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (closesPending == 0 || stage != Stage::open)
        then();
    else
        waitingForCloses.push_back(std::move(then));
}

void OperationQueue::closeReturned()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (stage != Stage::open)
        return;
    if (--closesPending == 0)
        tellNoClosePending();
}

void OperationQueue::tellNoClosePending()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Whatever has been decided stays: the quit, or that the program goes on. Held closes dropped by the quit
    // never return.
    if (stage != Stage::open)
        closesPending = 0;
    for (auto& then : std::exchange(waitingForCloses, {}))
        then();
}

void OperationQueue::runAsOperation(const std::function<void()>& step)
{
    {
        const juce::ScopedValueSetter<int> running(depth, depth + 1);
        step();
    }
    stopCancelling();
}

void OperationQueue::runHeld()
{
    while (stage == Stage::open && !held.empty())
    {
        auto next = std::move(held.front());
        held.pop_front();
        runAsOperation(next);
    }
    if (stage == Stage::quitDecided)
        end();
}

void OperationQueue::startCancelling()
{
    if (canceller == nullptr)
        canceller = std::make_unique<OperationCanceller>();
}

void OperationQueue::stopCancelling()
{
    if (canceller == nullptr)
        return;
    // What the given-up operation still shows goes with it.
    canceller->timerCallback();
    canceller.reset();
}

void OperationQueue::end()
{
    stage = Stage::ended;
    held.clear();
    stopCancelling();
    // The end is an operation too: nothing runs under its dialogs.
    const juce::ScopedValueSetter<int> closing(depth, depth + 1);
    endProgram();
}
