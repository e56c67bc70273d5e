#include "app/control/common/ControllerJob.h"

#include "app/control/common/ShownCause.h"
#include "app/control/common/ToldJobFailures.h"

#include <cxxabi.h>
#include <exception>
#include <mutex>

namespace
{
thread_local ControllerJob* runningJob = nullptr;

/** Makes each queueOnce's look and add one step. */
std::mutex controllerJobQueueing;

class RunningJobScope
{
public:
    explicit RunningJobScope(ControllerJob* job) { runningJob = job; }
    ~RunningJobScope() { runningJob = nullptr; }
    RunningJobScope(const RunningJobScope&) = delete;
    RunningJobScope& operator=(const RunningJobScope&) = delete;
};
} // namespace

ControllerJob::ControllerJob(const juce::String& kind, std::function<void()> jobWork, FailureTeller teller,
                             Keeping kept)
    : juce::ThreadPoolJob(kind), work(std::move(jobWork)), tellFailure(std::move(teller)), keeping(std::move(kept))
{
}

juce::ThreadPoolJob::JobStatus ControllerJob::runJob()
{
    RunningJobScope scope(this);
    try
    {
        work();
        if (keeping.told != nullptr)
            keeping.told->endedWell(getJobName());
    }
    catch (const abi::__forced_unwind&)
    {
        // A cancelled thread must finish unwinding.
        throw;
    }
    catch (const std::exception& failure)
    {
        // The pass ends without further change, and says so.
        failed(showncause::of(failure));
    }
    catch (...)
    {
        failed(TRANS("Unknown exception"));
    }
    return jobHasFinished;
}

void ControllerJob::failed(const juce::String& cause)
{
    juce::Logger::writeToLog("Tarnil: the background job \"" + getJobName() + "\" ended on an error: " + cause);
    if (!tellFailure || (keeping.told != nullptr && !keeping.told->isNew(getJobName(), cause)))
        return;
    try
    {
        tellFailure(cause);
    }
    catch (const abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
        // The log has it; nothing may leave the worker.
    }
}

ControllerJob* ControllerJob::current()
{
    return runningJob;
}

bool ControllerJob::currentMustStop()
{
    return runningJob != nullptr && runningJob->shouldExit();
}

kvcomm::RequestStopScope ControllerJob::stopRequestsWithJob()
{
    auto* job = runningJob;
    return kvcomm::RequestStopScope([job] { return job != nullptr && job->shouldExit(); },
                                    job != nullptr ? job->keeping.stopBell : nullptr);
}

bool ControllerJob::queueOnce(juce::ThreadPool& pool, const juce::String& kind, std::function<void()> work,
                              FailureTeller tellFailure, Keeping keeping)
{
    // The pool's worker deletes a finished job under the pool's lock: its names are read under that lock, never
    // through a job pointer. A job that ends meanwhile only makes the look cautious: no second job is ever added.
    std::lock_guard<std::mutex> queueing(controllerJobQueueing);
    if (pool.getNamesOfAllJobs(false).contains(kind))
        return false;
    pool.addJob(new ControllerJob(kind, std::move(work), std::move(tellFailure), std::move(keeping)), true);
    return true;
}
