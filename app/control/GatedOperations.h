#pragma once

#include <juce_core/juce_core.h>

#include <string>

class AppController;

/**
    The controller's operations that need the holder in person (open, sign, accept, refuse, seal): each runs only
    through runCardGatedOperation, once the card matched the holder's finger, and fills the status text, "OK:" and
    a detail on success, "ERROR: " and a cause on failure.
*/
namespace gatedoperations
{
void open(AppController& controller, juce::String& status);
void sign(AppController& controller, juce::String& status);
void accept(AppController& controller, juce::String& status);
void refuse(AppController& controller, juce::String& status);
void seal(AppController& controller, juce::String& status);
void signAndSeal(AppController& controller, juce::String& status);
/** The listing of an accept or refuse answer. */
std::string answerListing(const juce::String& uid);
} // namespace gatedoperations

/** An operation that needs the holder in person; it fills the status text ("OK:..." or "ERROR: ..."). */
using CardGatedOperation = void (*)(AppController& controller, juce::String& status);

/** The controller's card gate runs the controller's operation (CardGate::run). */
void runCardGatedOperation(CardGatedOperation operation, AppController& controller, juce::String& status);
