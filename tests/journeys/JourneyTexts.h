#pragma once

// The texts a journey checks, as a table of keys with their English text: in
// English the window must show that text, in French whatever the French
// table gives for the key (a key the table does not know yet shows its
// English text). The tab and button captions are translated already, so in
// French they must differ from the English.

#include "tests/journeys/JourneyDesk.h"

#include <juce_core/juce_core.h>

namespace journeys
{
struct Text
{
    const char* key;
    const char* english;
};

namespace texts
{
constexpr Text tabEnvelope { "tab_Envelope", "Envelope" };
constexpr Text tabDocument { "tab_Document", "Document" };
constexpr Text tabSignatures { "tab_Signatures", "Signatures" };
constexpr Text tabIncoming { "tab_Incoming", "Incoming" };
constexpr Text tabJournal { "tab_Journal", "Journal" };

constexpr Text create { "av_Create", "Create" };
constexpr Text load { "av_Load", "Load" };
constexpr Text import { "av_Import", "Import" };
constexpr Text edit { "av_Edit", "Edit" };
constexpr Text envelope { "av_Envelope", "Envelope" };
constexpr Text abort { "av_Abort", "Abort" };
constexpr Text seal { "av_Seal", "Seal" };
constexpr Text sign { "av_Sign", "Sign" };
constexpr Text open { "av_Open", "Open" };
constexpr Text accept { "av_Accept", "Accept" };
constexpr Text refuse { "av_Refuse", "Refuse" };
constexpr Text ignore { "av_Ignore", "Ignore" };
constexpr Text signConsent { "av_Sign/Consent", "Sign(consent)" };
constexpr Text signContract { "av_Sign/Contract", "Sign(contract)" };
constexpr Text authenticate { "av_Authenticate", "Authenticate" };
constexpr Text reSend { "av_re-Send", "re-Send" };

constexpr Text createTip { "Create a new Kavro Document", "Create a new Kavro Document" };
constexpr Text loadTip { "Load an existing Kavro Document from a local file (.kvx)",
                         "Load an existing Kavro Document from a local file (.kvx)" };
constexpr Text importTip { "Create a new Kavro Document from an existing PDF or Text file (.pdf, .txt)",
                           "Create a new Kavro Document from an existing PDF or Text file (.pdf, .txt)" };
constexpr Text editTip { "Edit a small plain text document/note from scratch",
                         "Edit a small plain text document/note from scratch" };
constexpr Text envelopeTip { "Wrap the present content into a new Kavro Document",
                             "Wrap the present content into a new Kavro Document" };
constexpr Text abortTip { "Forget latest changes and start afresh", "Forget latest changes and start afresh" };
constexpr Text sealIncompleteTip { "Requires reference, subject and minimum 1 recipient before Sealing",
                                   "Requires reference, subject and minimum 1 recipient before Sealing" };
constexpr Text sealTip { "Seal the envelope and dispatch to participants",
                         "Seal the envelope and dispatch to participants" };
constexpr Text reSendTip { "Try resending this document", "Try resending this document" };
constexpr Text openTip { "Open this envelope, decrypt the attached document content",
                         "Open this envelope, decrypt the attached document content" };
constexpr Text authenticateTip { "Validate all signatures", "Validate all signatures" };
constexpr Text acceptTip { "Select one of the documents listed below and accept it",
                           "Select one of the documents listed below and accept it" };
constexpr Text refuseTip { "Select one of the documents listed below and definitely refuse it",
                           "Select one of the documents listed below and definitely refuse it" };
constexpr Text signature { " signature", " signature" };
constexpr Text signatures { " signatures", " signatures" };
constexpr Text signedRow { "Signed:", "Signed:" };
} // namespace texts

/** What the window shows for the text in the desk's language. */
inline juce::String shown(Language language, const Text& text)
{
    return language.french() ? juce::translate(text.key) : juce::String::fromUTF8(text.english);
}

/** The caption of the third tab for n signatures. */
inline juce::String signatureCaption(Language language, int count)
{
    return juce::String(count) + shown(language, count == 1 ? texts::signature : texts::signatures);
}
} // namespace journeys
