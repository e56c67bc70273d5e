/*
 * Runs a piece of work as a thread-pool job and lets code running inside it find that job through
 * a per-thread pointer. This lets the work check for a stop request without being passed the job.
 * queueOnce adds a job only when no job of the same kind is already in the pool.
 */
#include "app/control/ControllerJob.h"

#include <cxxabi.h>
#include <exception>

namespace
{
// Set only while runJob runs on this worker thread; null on any other thread.
thread_local ControllerJob* runningJob = nullptr;

class RunningJobScope
{
public:
    explicit RunningJobScope(ControllerJob* job) { runningJob = job; }
    // Clearing on destruction keeps the pointer from outliving the job, even when work throws.
    ~RunningJobScope() { runningJob = nullptr; }
    RunningJobScope(const RunningJobScope&) = delete;
    RunningJobScope& operator=(const RunningJobScope&) = delete;
};
} // namespace

ControllerJob::ControllerJob(const juce::String& kind, std::function<void()> jobWork)
    : juce::ThreadPoolJob(kind), work(std::move(jobWork))
{
}

juce::ThreadPoolJob::JobStatus ControllerJob::runJob()
{
    RunningJobScope scope(this);
    try
    {
        work();
    }
    catch (const abi::__forced_unwind&)
    {
        // A cancelled thread must finish unwinding.
        throw;
    }
    catch (const std::exception& failure)
    {
        // The project's exceptions derive from std::exception: the pass ends without further change.
        DBG("worker job " << getJobName() << " failed: " << failure.what());
    }
    // A job always reports finished once; failures are only logged, never retried.
    return jobHasFinished;
}

ControllerJob* ControllerJob::current()
{
    return runningJob;
}

bool ControllerJob::currentMustStop()
{
    // False when called outside a running job, so callers elsewhere never see a stop.
    return runningJob != nullptr && runningJob->shouldExit();
}

kvcomm::RequestStopScope ControllerJob::stopRequestsWithJob()
{
    auto* job = runningJob;
    // The job is captured when this is called, so it must be called inside the job's work; called
    // elsewhere the predicate is always false.
    return kvcomm::RequestStopScope([job] { return job != nullptr && job->shouldExit(); });
}

bool ControllerJob::queueOnce(juce::ThreadPool& pool, const juce::String& kind, std::function<void()> work)
{
    // Names are compared exactly, and jobs still waiting and jobs already running both block a new
    // one of the same kind.
    for (int index = 0; index < pool.getNumJobs(); ++index)
        if (auto* job = pool.getJob(index); job != nullptr && job->getJobName() == kind)
            return false;
    // The pool deletes the job when it finishes.
    pool.addJob(new ControllerJob(kind, std::move(work)), true);
    return true;
}
