#include "app/control/ControllerJob.h"

#include "app/control/AppController.h"

#include <exception>

namespace
{
thread_local ControllerJob* runningJob = nullptr;
}

ControllerJob::ControllerJob(const juce::String& kind, AppController& owner, Method jobMethod)
    : juce::ThreadPoolJob(kind), controller(owner), method(jobMethod)
{
}

juce::ThreadPoolJob::JobStatus ControllerJob::runJob()
{
    runningJob = this;
    try
    {
        (controller.*method)();
    }
    catch (const std::exception& failure)
    {
        DBG("worker job " << getJobName() << " failed: " << failure.what());
    }
    catch (...)
    {
        DBG("worker job " << getJobName() << " failed");
    }
    runningJob = nullptr;
    return jobHasFinished;
}

ControllerJob* ControllerJob::current()
{
    return runningJob;
}

bool ControllerJob::queueOnce(juce::ThreadPool& pool, const juce::String& kind, AppController& owner, Method method)
{
    for (int index = 0; index < pool.getNumJobs(); ++index)
        if (auto* job = pool.getJob(index); job != nullptr && job->getJobName() == kind)
            return false;
    pool.addJob(new ControllerJob(kind, owner, method), true);
    return true;
}

JobMessageLock::JobMessageLock() : lock(static_cast<juce::ThreadPoolJob*>(ControllerJob::current())) {}
