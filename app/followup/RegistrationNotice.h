#pragma once

#include <juce_core/juce_core.h>

/**
    What the quit tells of the sealed files that do not hold their
    registration yet, translated, in the singular for one file: those the
    portal has not answered for, then those whose answer the file did not
    take, each group with what to do about it. Any thread: no state.
*/
namespace registrationnotice
{
struct Notice
{
    juce::String title;
    juce::String text;
};

/**
    The notice for the documents of each group, as the caller names them: sent and not answered, answered but not
   written, and not sent (the sending ended before the whole document left); an empty title and text when all are empty.
*/
Notice of(const juce::StringArray& unanswered, const juce::StringArray& unwritten,
          const juce::StringArray& notSent = {});
} // namespace registrationnotice
