#include "app/control/common/BackgroundWork.h"

#include "app/control/common/ControllerJob.h"

#include <utility>

void WorkTimer::timerCallback()
{
    if (owner != nullptr && owner->isStoppedAtQuit())
    {
        owner->ticked();
        stopTimer();
        return;
    }
    tick();
}

// The running job is asked to stop and its portal request ends at once (the bell wakes it); the stop's wait only
// bounds a job that hangs elsewhere, which then goes on alone and posts nothing that takes effect.
BackgroundWork::BackgroundWork(int stopWait) : stopWaitMilliseconds(stopWait) {}

BackgroundWork::~BackgroundWork()
{
    *alive = false;
    for (auto& timer : timers)
        timer.reset();
    if (auto* made = madePool())
        stopJobs(*made, 5000);
}

bool BackgroundWork::stopJobs(juce::ThreadPool& made, int waitMilliseconds)
{
    // Told first, then woken: a request woken before its job is told would wait again.
    if (made.removeAllJobs(true, 0))
        return true;
    stopBell->ring();
    return made.removeAllJobs(true, waitMilliseconds);
}

juce::ThreadPool& BackgroundWork::pool()
{
    std::call_once(workersMaking,
                   [this]
                   {
                       workers = std::make_unique<juce::ThreadPool>(1);
                       workersMade = true;
                   });
    return *workers;
}

void BackgroundWork::start(Timer which, std::unique_ptr<WorkTimer> timer, int milliseconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& place = timers[index(which)];
    if (place != nullptr)
        place->stopTimer();
    place.reset();
    if (isStoppedAtQuit() || timer == nullptr)
        return;
    place = std::move(timer);
    place->owner = this;
    place->startTimer(milliseconds);
}

void BackgroundWork::pause(Timer which)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto& place = timers[index(which)]; place != nullptr)
        place->stopTimer();
}

void BackgroundWork::remove(Timer which)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pause(which);
    timers[index(which)].reset();
}

bool BackgroundWork::isRunning(Timer which) const
{
    const auto& place = timers[index(which)];
    return place != nullptr && place->isTimerRunning();
}

void BackgroundWork::queue(const juce::String& kind, std::function<void()> job,
                           std::function<void(const juce::String& cause)> tellFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isStoppedAtQuit())
        return;
    ControllerJob::queueOnce(pool(), kind, std::move(job), std::move(tellFailure), { told, stopBell });
}

void BackgroundWork::later(int milliseconds, std::function<void()> step)
{
    std::weak_ptr<bool> living = alive;
    const auto stillDue = [this, living]
    {
        const auto token = living.lock();
        return token != nullptr && *token && !isStoppedAtQuit();
    };
    // The delay's timer is made on the message thread, whoever asks.
    juce::MessageManager::callAsync(
        [stillDue, milliseconds, step = std::move(step)]
        {
            if (stillDue())
                juce::Timer::callAfterDelay(milliseconds,
                                            [stillDue, step]
                                            {
                                                if (stillDue())
                                                    step();
                                            });
        });
}

bool BackgroundWork::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Whatever a job posted before this point is dropped when it arrives.
    ++work;
    for (const auto which : { Timer::transmission, Timer::progress, Timer::incoming, Timer::recheck })
        pause(which);
    // Waiting for the running job to end keeps it from changing the document after the file operation begins.
    bool ended = true;
    if (auto* made = madePool(); made != nullptr && made->getNumJobs() > 0 && !stopJobs(*made, stopWaitMilliseconds))
    {
        ended = false;
        juce::Logger::writeToLog(
            "Tarnil: a background job did not end within " + juce::String(stopWaitMilliseconds / 1000.0, 1) +
            " s when asked to stop; it goes on alone (" + made->getNamesOfAllJobs(true).joinIntoString(", ") + ")");
    }
    for (const auto which : { Timer::transmission, Timer::incoming, Timer::progress, Timer::recheck })
        timers[index(which)].reset();
    return ended;
}

void BackgroundWork::stopAtQuit()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (stoppedAtQuit.exchange(true))
        return;
    ++work;
    for (auto& timer : timers)
        if (timer != nullptr)
            timer->stopTimer();
    // Only the queued jobs go: the running one finishes what it began, and the end waits for it.
    if (auto* made = madePool())
        made->removeAllJobs(false, 0);
}

void BackgroundWork::oweWrite(unsigned generation)
{
    owedWrite = generation + 1;
}

void BackgroundWork::payOwedWrite(const std::function<void()>& write)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const unsigned owed = owedWrite.exchange(0);
    if (owed != 0 && owed - 1 == document.load())
        write();
}

void BackgroundWork::ticked()
{
    ++lateTicks;
}
