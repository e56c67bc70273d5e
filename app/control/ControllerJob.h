#pragma once

#include "services/comms/RequestStopScope.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    A worker job that runs one piece of controller work once. The job's name
    is its kind: the controller queues no second job of a kind that is
    queued or running. The running job is reachable from the code it runs,
    so that its portal requests end as soon as it is asked to stop.
*/
class ControllerJob : public juce::ThreadPoolJob
{
public:
    ControllerJob(const juce::String& kind, std::function<void()> work);
    JobStatus runJob() override;

    /** The job running on this thread, or null off the worker. */
    static ControllerJob* current();
    /** True when the job running on this thread is asked to stop; false off the worker. */
    static bool currentMustStop();
    /** A scope in which the portal requests of the running job end as soon as it is asked to stop. */
    static kvcomm::RequestStopScope stopRequestsWithJob();

    /** Adds a job of that kind unless one is already queued or running; true when added. */
    static bool queueOnce(juce::ThreadPool& pool, const juce::String& kind, std::function<void()> work);

private:
    std::function<void()> work;
};
