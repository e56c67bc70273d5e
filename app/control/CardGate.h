#pragma once

#include <juce_core/juce_core.h>

class AppController;

/** An operation that needs the holder in person; it fills the status text ("OK:..." or "ERROR: ..."). */
using CardGatedOperation = void (*)(AppController& controller, juce::String& status);

/**
    The card and fingerprint gate: the card's check stopped, the card probed and its holder matched by finger,
    then the operation run, the card let go and its check started again on every path. While one gated operation
    runs (its dialogs run nested loops), a second one is refused. Message thread.
*/
class CardGate
{
public:
    /**
        Runs the operation of the controller only once the card has matched the holder's finger; an empty status
        means it never ran.
    */
    void run(CardGatedOperation operation, AppController& controller, juce::String& status);

private:
    bool busy = false;
};

/** The controller's card gate runs the operation (CardGate::run). */
void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status);
