#pragma once

#include "views/signatures/SignatureListEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The base of every signature's verification link: the portal's host. */
std::string signatureVerificationBase();

/** The row's label for what the check of its signature found: "Checking:", "Signed:", "Not valid:" or "Unchecked:". */
juce::String signatureCheckLabel(SignatureListEntry::Check check);

/** The link at which the portal verifies one signature. */
std::string signatureVerificationLink(const SignatureListEntry& entry);

/**
    One row of the signature list: who signed and when, beside a QR code of
    the link at which the portal verifies that signature. Its read-only
    editors take clicks so that the user can select their text.
*/
class SignatureItem : public juce::Component
{
public:
    SignatureItem();
    ~SignatureItem() override;

    /** Shows the entry; a signature checked valid also gets the QR image of its verification link. */
    void setSignature(const SignatureListEntry& entry);

    void resized() override;
    void paint(juce::Graphics& g) override;

    /** Empty until a signature was set, or when the link could not be encoded. */
    juce::Image qrImage;

private:
    std::unique_ptr<juce::TextEditor> signedDate;
    std::unique_ptr<juce::Label> signedLabel;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> nameText;
    std::unique_ptr<juce::Label> mandatedByLabel;
    std::unique_ptr<juce::TextEditor> mandatedByText;
    /** Second line under the name; it carries the same component name as mandatedByText. */
    std::unique_ptr<juce::TextEditor> nameDetailText;

    JUCE_DECLARE_NON_COPYABLE(SignatureItem)
};
