#pragma once

#include "app/control/common/ToldJobFailures.h"
#include "services/comms/RequestStopBell.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class BackgroundWork;

/** A timer of the background work. Its ticks are counted, so that a tick after the quit's stop shows. */
class WorkTimer : public juce::Timer
{
public:
    ~WorkTimer() override { stopTimer(); }
    void timerCallback() final;

protected:
    virtual void tick() = 0;

private:
    friend class BackgroundWork;
    BackgroundWork* owner = nullptr;
};

/**
    The program's background work: the one worker thread and its jobs, the
    timers (the card's check, and those that queue jobs or ask again), the
    delayed retries, the generations that tell a late result apart, and the
    record of the job failures told (ToldJobFailures).

    Two stops:
    - stop(), between documents: the timers stop (the card's and the
      follow-up's are kept), the queued jobs go, and the running job is asked
      to stop and waited for. Nothing a job posted before takes effect.
    - stopAtQuit(), once, at the quit's decision; it waits for nothing. From
      then on no timer fires (all stop, and none starts again), no job is
      queued and the queued ones go, no delayed retry runs, and nothing a job
      posted takes effect.
      What may still run after it is only the job running at the decision,
      until it ends (the end's stop() asks it to and waits for it): a file
      write it began finishes, and a write it left owed to its file
      (oweWrite) is paid once it has ended (payOwedWrite, which the
      controller runs right after that stop).

    Message thread, but where said.
*/
class BackgroundWork
{
public:
    enum class Timer
    {
        card,
        transmission,
        incoming,
        progress,
        recheck,
        followUp
    };

    /** stopWaitMilliseconds bounds how long stop() waits for the running job. */
    explicit BackgroundWork(int stopWaitMilliseconds = 30000);
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    /** Puts the timer in its place (the one before goes) and starts it; once stopped at quit, nothing. */
    void start(Timer which, std::unique_ptr<WorkTimer> timer, int milliseconds);
    /** Stops the timer in that place; it stays there. */
    void pause(Timer which);
    /** Stops the timer in that place and deletes it. */
    void remove(Timer which);
    /** A timer is in that place, running or not. */
    bool has(Timer which) const { return timers[index(which)] != nullptr; }
    bool isRunning(Timer which) const;

    /**
        Adds the job unless one of its kind is queued or running, or the quit's stop came. When the job ends by an
        exception, the log has it and tellFailure, when given, is called with its cause on the worker, unless this
        work told that cause for that kind already and no job of the kind ended well since.
    */
    void queue(const juce::String& kind, std::function<void()> job,
               std::function<void(const juce::String& cause)> tellFailure = {});
    /** Runs step on the message thread after that delay, unless the quit's stop came by then. Any thread. */
    void later(int milliseconds, std::function<void()> step);

    /**
        Between documents: see the class. False when the running job did not end within the stop's wait (the log
        has it): it then goes on alone, and what it posts takes no effect.
    */
    bool stop();
    /** At the quit's decision: see the class. */
    void stopAtQuit();
    bool isStoppedAtQuit() const { return stoppedAtQuit.load(); }

    /** Changes at every stop. Any thread. */
    unsigned workGeneration() const { return work.load(); }
    /** Nothing stopped the work since that generation was taken. Any thread. */
    bool isCurrent(unsigned generation) const { return work.load() == generation; }
    /** Changes whenever another document text is put in place. Any thread; changed under the document's lock. */
    unsigned documentGeneration() const { return document.load(); }
    /** The next document generation, now current. Any thread, under the document's lock. */
    unsigned nextDocumentGeneration() { return ++document; }

    /**
        A job put the text of that document generation in memory; its file is owed the write that follows,
        whether the job's post or the next stop does it (payOwedWrite). Any thread.
    */
    void oweWrite(unsigned generation);
    /** Runs write, once, when a write is owed to the generation still in memory; the debt goes either way. */
    void payOwedWrite(const std::function<void()>& write);

    /** The worker's pool, made at the first call: a start's window needs no worker. Any thread. */
    juce::ThreadPool& pool();
    /** The pool when it was made, else nullptr: what only empties the pool makes none. */
    juce::ThreadPool* madePool() const { return workersMade.load() ? workers.get() : nullptr; }
    /** Ticks of the timers since the quit's stop; nought while the rule holds. */
    int ticksAfterQuit() const { return lateTicks.load(); }
    /** The failures this work told. Any thread. */
    const ToldJobFailures& toldFailures() const { return *told; }

private:
    friend class WorkTimer;
    static std::size_t index(Timer which) { return std::size_t(which); }
    void ticked();
    /** Removes the queued jobs, stops the running one and waits for it; true when none runs any more. */
    bool stopJobs(juce::ThreadPool& made, int waitMilliseconds);

    const int stopWaitMilliseconds;
    std::once_flag workersMaking;
    std::atomic<bool> workersMade { false };
    std::unique_ptr<juce::ThreadPool> workers;
    std::array<std::unique_ptr<WorkTimer>, 6> timers;
    std::atomic<unsigned> work { 0 };
    std::atomic<unsigned> document { 0 };
    std::atomic<bool> stoppedAtQuit { false };
    std::atomic<int> lateTicks { 0 };
    /** The document generation a write is owed to, plus one; nought when none is. */
    std::atomic<unsigned> owedWrite { 0 };
    /** Shared with the jobs, which may end after the work is gone. */
    std::shared_ptr<ToldJobFailures> told = std::make_shared<ToldJobFailures>();
    /** Shared with the jobs: rung at a stop, it wakes the running job's portal request. */
    std::shared_ptr<kvcomm::RequestStopBell> stopBell = std::make_shared<kvcomm::RequestStopBell>();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
