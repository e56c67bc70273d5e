#pragma once

#include "model/base/GeoDateTime.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** One document that the portal's incoming store holds for the card holder. */
class IncomingDocumentEntry
{
public:
    /** The name under which the incoming store lists the document: its UID. */
    std::u16string docUid;
    std::u16string senderName;
    std::u16string senderReference;
    /** Shown as the subject. */
    std::u16string title;
    kvutils::GeoDateTime registeredDate;
    std::vector<std::u16string> addresseeNames;
    std::vector<std::u16string> signatoryNames;
};

/**
    The controller's incoming-document list. The list boxes read it while
    they paint, so it changes only on the message thread or under the
    message-manager lock, and is shown again after each change.
*/
using IncomingDocumentList = juce::OwnedArray<IncomingDocumentEntry>;
