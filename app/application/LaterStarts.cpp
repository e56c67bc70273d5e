#include "app/application/LaterStarts.h"

#include "app/control/AppController.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>

namespace laterstarts
{
Receiver overController(std::function<AppController*()> controller,
                        std::function<void(const juce::String& commandLine)> sendOn)
{
    Receiver receiver;
    receiver.takesLines = [controller]
    {
        auto* running = controller();
        return running != nullptr && !running->isQuitDecided();
    };
    receiver.sendOn = std::move(sendOn);
    receiver.whenNoClosePending = [controller](std::function<void()> then)
    {
        if (auto* running = controller())
            running->whenNoClosePending(std::move(then));
        else
            then();
    };
    return receiver;
}

singleinstance::InstanceServer::Handler handler(Receiver receiver)
{
    auto shared = std::make_shared<const Receiver>(std::move(receiver));
    // A reply whose call never runs (the loop ended first) goes with it unsaid: a refusal.
    return [shared](const juce::String& commandLine, std::shared_ptr<singleinstance::Reply> reply)
    {
        juce::MessageManager::callAsync(
            [shared, commandLine, reply]
            {
                if (!shared->takesLines())
                {
                    reply->refuse();
                    return;
                }
                shared->sendOn(commandLine);
                // Posted after the messages just sent: by its turn they have reached the controller, and a quit
                // decided before them dropped them. A close before them may still drop them when it decides.
                juce::MessageManager::callAsync(
                    [shared, reply]
                    {
                        shared->whenNoClosePending(
                            [shared, reply]
                            {
                                if (shared->takesLines())
                                    reply->take();
                                else
                                    reply->refuse();
                            });
                    });
            });
    };
}
} // namespace laterstarts
