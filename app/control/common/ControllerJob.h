#pragma once

#include "services/comms/RequestStopScope.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class ToldJobFailures;
namespace kvcomm
{
class RequestStopBell;
}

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

    /** What the work that queues the jobs keeps for all of them; either may be null. */
    struct Keeping
    {
        /** The failures told; without it, every failure is told. */
        std::shared_ptr<ToldJobFailures> told;
        /** Rung by whoever stops the job, so that its waiting portal request ends at once. */
        std::shared_ptr<kvcomm::RequestStopBell> stopBell;
    };

    ControllerJob(const juce::String& kind, std::function<void()> work, FailureTeller tellFailure = {},
                  Keeping keeping = {});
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
                          FailureTeller tellFailure = {}, Keeping keeping = {});

private:
    void failed(const juce::String& cause);

    std::function<void()> work;
    FailureTeller tellFailure;
    Keeping keeping;
};
