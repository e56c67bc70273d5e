#pragma once

#include <juce_events/juce_events.h>

class AppController;

/**
    A worker job that runs one controller method once. The job's name is its
    kind: the controller queues no second job of a kind that is queued or
    running. The running job is reachable from the code it runs, so that
    the message-manager lock can be taken on its behalf and given up when
    the job is asked to stop.
*/
class ControllerJob : public juce::ThreadPoolJob
{
public:
    using Method = void (AppController::*)();

    ControllerJob(const juce::String& kind, AppController& owner, Method method);
    JobStatus runJob() override;

    /** The job running on this thread, or null off the worker. */
    static ControllerJob* current();

    /** Adds a job of that kind unless one is already queued or running; true when added. */
    static bool queueOnce(juce::ThreadPool& pool, const juce::String& kind, AppController& owner, Method method);

private:
    AppController& controller;
    Method method;
};

/** The message-manager lock for the running job (given up when it must stop), or a plain one elsewhere. */
class JobMessageLock
{
public:
    JobMessageLock();
    bool gained() const { return lock.lockWasGained(); }

private:
    juce::MessageManagerLock lock;
};
