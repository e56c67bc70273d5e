#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/CompositeItem.h"
#include "tools/portal/PortalState.h"

#include <string>

namespace kvportal
{
/**
    What the portal writes for a copy: its delivery notice and a
    contractor's invitation (made once, at registration), the full copy, the
    registry view, the listing line and the token reply. Item parts are
    written with the document schema.
*/

/**
    The delivery notice "Doc%RegisteredDeliveryNotice": a new VersionTag,
    the service order's Subject, DocType and Reference, the seal's
    Signatory retagged Sender, the service order's Addressees and
    ServiceSchedule, DateRegistered, SubmissionUID and CopyNumber.
    sealed is a parse of the sealed text.
*/
std::string makeNotice(const kvdoc::CompositeItem& sealed, const kvutils::GeoDateTime& registeredAt,
                       const std::string& submissionUid, const std::string& copyNumber);

/**
    A contractor's invitation: a "Doc%Signature" with the VersionTag
    sequence given, the addressee's banner (representation 'B') and person
    as signatory, its signing cell's role and number, and Phase
    "2-Contractor".
*/
std::string makeInvitation(const kvdoc::CompositeItem& addressee, int sequence);

/**
    The journal's AddressedTo text of an addressee: its person at level 1
    between double quotes, then its level-1 party text ("<8.0.0.0.2>"); the
    name is left out when it has none or would hold the party text.
*/
std::string addressedToText(const kvdoc::CompositeItem& addressee);

/** The copy as store.document gives it: the sealed text, the registered signatures, the notice and the journal. */
std::string fullCopy(const RegisteredDocument& document, const RegisteredCopy& copy);

/** store.trailer: the notice, the journal, then every signature (sealed, then registered), each item on its own. */
std::string registryView(const RegisteredDocument& document, const RegisteredCopy& copy);

/** "NAME,size,date\n": the full copy's byte count and the time the copy entered its store. */
std::string listingLine(const RegisteredDocument& document, const RegisteredCopy& copy);

/**
    The reply to a token request: an "Rcp%Token" for the holder, whose Key
    is the token key encrypted for the certificate's public key, then the
    contractor's invitation when withInvitation.
*/
std::string tokenReply(const RegisteredDocument& document, const RegisteredCopy& copy, const Account& holder,
                       const std::string& certificateDer, const std::string& tokenKey, bool withInvitation);
} // namespace kvportal
