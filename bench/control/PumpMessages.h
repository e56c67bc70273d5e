#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tarnilbench
{
/** Runs the message loop until the condition holds (a generous cap ends a hung run); false at the cap. */
inline bool pumpMessagesUntil(const std::function<bool()>& condition)
{
    const auto cap = juce::Time::getMillisecondCounter() + 600000;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > cap)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}
} // namespace tarnilbench
