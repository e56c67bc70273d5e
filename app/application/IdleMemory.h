#pragma once

#include <juce_events/juce_events.h>

/**
    Gives the large-buffer block kept for reuse back to the system once it has
    been left idle, from the message thread: the document library starts no
    thread for it, the program chooses this at its start.
*/
class IdleMemory : private juce::Timer
{
public:
    IdleMemory();
    ~IdleMemory() override;

private:
    void timerCallback() override;
};
