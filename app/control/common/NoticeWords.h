#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** The holder's words for where a notice or a listed row says otherwise than the sealed document. */
namespace noticewords
{
/** A notice's field ("Subject", "Reference", "DocType", "Addressees"), as the holder reads it. */
juce::String fieldName(const std::string& field);

/** The Envelope's warning for a notice whose fields differ from the sealed order; empty when none differ. */
juce::String noticeWarning(const std::vector<std::string>& fields);

/** What the holder accepted on, from the incoming list, and what the sealed document fetched says. */
struct AcceptedWords
{
    std::u16string subject;
    std::u16string reference;
    std::u16string senderName;
};

/**
    The warning line after an accepted document was fetched: each of the subject, the reference and the sender
    in which the sealed document differs from the row accepted on. Empty when they agree.
*/
juce::String acceptedWarning(const AcceptedWords& accepted, const AcceptedWords& sealed);
} // namespace noticewords
