#pragma once

#include "services/comms/RequestStopScope.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class ToldJobFailures;

/**
    A worker job that runs one piece of controller work once. The job's name
    is its kind: the controller queues no second job of a kind that is
    queued or running. The running job is reachable from the code it runs,
    so that its portal requests end as soon as it is asked to stop.
    A job that ends by an exception writes its kind and cause to the
    program's log (juce::Logger) and hands the cause to its failure teller,
    unless its record of told failures holds that cause for its kind.
*/
class ControllerJob : public juce::ThreadPoolJob
{
public:
    /** Called on the worker with the cause of a job ended by an exception. */
    using FailureTeller = std::function<void(const juce::String& cause)>;

    ControllerJob(const juce::String& kind, std::function<void()> work, FailureTeller tellFailure = {},
                  std::shared_ptr<ToldJobFailures> told = {});
    JobStatus runJob() override;

    /** The job running on this thread, or null off the worker. */
    static ControllerJob* current();
    /** True when the job running on this thread is asked to stop; false off the worker. */
    static bool currentMustStop();
    /** A scope in which the portal requests of the running job end as soon as it is asked to stop. */
    static kvcomm::RequestStopScope stopRequestsWithJob();

    /**
        Adds a job of that kind unless one is already queued or running; true when added. The check and the
        adding are one step against every other queueOnce; the pool's own lock guards the look at its jobs.
    */
    static bool queueOnce(juce::ThreadPool& pool, const juce::String& kind, std::function<void()> work,
                          FailureTeller tellFailure = {}, std::shared_ptr<ToldJobFailures> told = {});

private:
    void failed(const juce::String& cause);

    std::function<void()> work;
    FailureTeller tellFailure;
    /** Without one, every failure is told. */
    std::shared_ptr<ToldJobFailures> told;
};
