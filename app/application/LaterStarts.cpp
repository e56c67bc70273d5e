#include "app/application/LaterStarts.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>

namespace laterstarts
{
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
                // decided before them dropped them.
                juce::MessageManager::callAsync(
                    [shared, reply]
                    {
                        if (shared->takesLines())
                            reply->take();
                        else
                            reply->refuse();
                    });
            });
    };
}
} // namespace laterstarts
