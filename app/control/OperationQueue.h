#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

/**
    One operation at a time on the message thread, and the rules of the quit.

    An operation is a step the controller runs (a message, a dropped file)
    with the dialogs and waits it opens. What comes while it runs is held
    and runs after it, in order, each step with its own questions. A close
    that comes meanwhile cancels only the operation running when it came:
    that operation's dialogs and progress windows are dismissed until it
    has returned. The close is then held like any step and asks its own
    question in its turn.

    Invariant: once the quit is decided, nothing but the end runs. What is
    held and whatever comes later is dropped here. The decided call stops the
    background work in one step (BackgroundWork::stopAtQuit): from then on no
    timer fires, no job is queued or starts, no delayed retry runs and nothing
    a job posts applies. The one thing that still runs is the job running at
    the decision: it goes on to its end, so a file write it began finishes;
    the end waits for it and writes what it left its file owed.
    The end runs once, after the running operation (cancelled) has
    returned; a close during the end only dismisses the end's dialogs.
    Until a close has returned or decided the quit, what came after it is
    not sure to run: whoever must know waits for it (whenNoClosePending).

    Message thread only.
*/
class OperationQueue
{
public:
    /**
        decided: called once, when the quit is decided (it stops the background work as the invariant says);
        end: the program's last step.
    */
    OperationQueue(std::function<void()> decided, std::function<void()> end);
    ~OperationQueue();

    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    /** Runs the step as an operation, holds it while one runs, or drops it once the quit is decided. */
    void run(std::function<void()> step, bool closesProgram);
    /** Decides the quit: the end runs now, or once the running operation is cancelled and has returned. */
    void quit();

    bool isRunning() const { return depth > 0; }
    bool isQuitDecided() const { return stage != Stage::open; }

    /**
        Calls back once no close runs or waits its turn, whose question may
        still decide the quit: at once when none does, else when the last
        has returned or at the quit's decision, whichever comes first.
    */
    void whenNoClosePending(std::function<void()> then);

private:
    enum class Stage
    {
        open,
        quitDecided,
        ended
    };

    void runAsOperation(const std::function<void()>& step);
    void runHeld();
    void startCancelling();
    void stopCancelling();
    void end();
    void closeReturned();
    void tellNoClosePending();

    std::function<void()> quitDecided;
    std::function<void()> endProgram;
    int depth = 0;
    std::deque<std::function<void()>> held;
    Stage stage = Stage::open;
    /** Closes running or held. */
    int closesPending = 0;
    std::vector<std::function<void()>> waitingForCloses;
    /** Dismisses the dialogs of the operation a close came during, until that operation has returned. */
    std::unique_ptr<juce::Timer> canceller;
};
