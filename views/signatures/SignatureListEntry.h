#pragma once

#include "model/base/GeoDateTime.h"

#include <juce_core/juce_core.h>

#include <string>

/**
    One signed signature of the open document, as the signature list shows
    it: who signed, when, what the check of the signature found, and the two
    identifiers of its verification link.
*/
class SignatureListEntry
{
public:
    /** What the check found: only a checked signature is shown as signed, with its verification code. */
    enum class Check
    {
        checking,
        valid,
        invalid,
        unchecked
    };

    std::u16string signerName;
    /** The signatory's banner text: the signature part of the verification link. */
    std::string signerBannerText;
    std::u16string nameDetail;
    std::u16string mandatedBy;
    kvutils::GeoDateTime dateSigned;
    /** Partition id and registered name: the document part of the verification link. */
    std::string documentId;
    Check check = Check::checking;
};

/**
    The controller's signature list. The list boxes read it while they paint,
    so it changes only on the message thread or under the message-manager
    lock, and is shown again after each change.
*/
using SignatureList = juce::OwnedArray<SignatureListEntry>;
