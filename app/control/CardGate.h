#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class ControllerServices;

/**
    The card and fingerprint gate: the card's check stopped, the card probed and its holder matched by finger,
    then the operation run, the card let go and its check started again on every path. While one gated operation
    runs (its dialogs run nested loops), a second one is refused. Message thread.
*/
class CardGate
{
public:
    /** The card's presence check, which pauses while the gate holds the card. */
    class CardCheck
    {
    public:
        virtual ~CardCheck() = default;
        virtual void stopCardCheck() = 0;
        virtual void startCardCheck() = 0;
    };

    CardGate(ControllerServices& services, CardCheck& cardCheck) : services(services), cardCheck(cardCheck) {}

    /**
        Runs the operation only once the card has matched the holder's finger; the operation fills status, and an
        empty status means it never ran.
    */
    void run(const std::function<void(juce::String& status)>& operation, juce::String& status);

private:
    ControllerServices& services;
    CardCheck& cardCheck;
    bool busy = false;
};
