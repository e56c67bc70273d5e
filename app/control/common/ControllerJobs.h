#pragma once

#include "services/values/KavroUser.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/** What a job takes from the views and the controller when it is queued (message thread). */
struct JobInput
{
    juce::String documentFile;
    /** Shared, never copied: a job queued every few seconds must not copy a large document. */
    std::shared_ptr<const std::string> documentText;
    kvinterfaces::KavroUser holder;
    unsigned documentGeneration = 0;
    unsigned workGeneration = 0;
};

/**
    How a room of the controller runs work beside the holder: its jobs queued on the controller's worker, and their
    results handed back to the message thread. The controller implements it.
*/
class ControllerJobs
{
public:
    virtual ~ControllerJobs() = default;
    /** Queues the job unless one of its kind is queued or running (message thread). */
    virtual void queueRoomJob(const juce::String& kind, std::function<void(const JobInput& input)> job) = 0;
    /**
        Runs step later on the message thread unless by then the controller is gone, the background work was
        stopped, or (with a generation) another document text was put in place. Any thread.
    */
    virtual void postFromJob(const JobInput& input, std::optional<unsigned> generation, std::function<void()> step) = 0;
};
