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
        // Posted after what came before the line: a close among it is pending by its turn, or has returned.
        juce::MessageManager::callAsync(
            [shared, commandLine, reply]
            {
                shared->whenNoClosePending(
                    [shared, commandLine, reply]
                    {
                        // Taken and sent on in one step, unless the server's limit refused the line first: the
                        // later start then runs with it, and it must not be acted on here as well.
                        if (shared->takesLines() && reply->take())
                            shared->sendOn(commandLine);
                        else
                            reply->refuse();
                    });
            });
    };
}
} // namespace laterstarts
