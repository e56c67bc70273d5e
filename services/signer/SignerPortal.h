#pragma once

#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "services/comms/CommsManager.h"
#include "services/interfaces/IAuthenticationService.h"

#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    The signer service's two portal exchanges (the token of a registered
    copy, a contractor's remote signature): request paths built from checked
    segments, the request itself, and the items of the reply.

    Every value that goes into a path (the user id and banner from the
    card, the copy's name from the document) must match its strict pattern
    and is percent-encoded; a value that fails is refused before anything
    is sent (kvdoc::keCommunicationError 506).
*/
namespace signerportal
{
/** The user id segment: dotted, optionally after a "XXXX:XXXX~" prefix. */
std::string userIdSegment(const std::u16string& userId);

/** The 39-character banner text segment. */
std::string bannerSegment(const std::u16string& bannerText);

/**
    The registered name of a copy, its notice's "SubmissionUID" "." its
    "CopyNumber", as a segment: exactly as the portal registered it (case
    kept), refused (506) only when it holds a byte that a path would have
    to encode.
*/
std::string copyNameSegment(const kvdoc::CompositeItem& deliveryNotice);

/**
    The reply to an item request: throws what CommsManager::requestOrThrow
    throws, and keCommunicationError 508 "bad server response: '%s'" with
    the path and " - empty response from server" for an empty reply.
*/
std::string requestItems(const std::shared_ptr<kvcomm::CommsManager>& commsManager, const std::string& path,
                         const std::string& body);

/**
    The reply's items, read one after the other as the children of a
    document are, each kept exactly as it was read. Bytes that are no item
    sequence give keCommunicationError 508 "bad server response: '%s'" with
    the path, " - invalid server response structure: " and the reader's
    failure.
*/
std::vector<std::unique_ptr<kvdoc::Item>> readReplyItems(const std::string& reply, const std::string& path);
/**
    What of a token reply is the holder's to take into the document: exactly
    one token ("Rcp%Token" or "Local%Token") whose owner is the user, and at
    most one open invitation ("Doc%Signature" without "DateSigned") for the
    holder's banner, in reply order. Other items are left out. A token for
    another user is keSecurityBreach 601; no token of the holder, or more
    than one token or invitation, keCommunicationError 508 "non-compliant
    response from server".
*/
std::vector<std::unique_ptr<kvdoc::Item>> holderTokenReply(std::vector<std::unique_ptr<kvdoc::Item>> items,
                                                           const std::u16string& userId,
                                                           const std::string& holderBanner);

/** The registered name of a copy (unchecked): its notice's "SubmissionUID" "." its "CopyNumber". */
std::u16string copyName(const kvdoc::CompositeItem& deliveryNotice);

/** True for the portal's 409 answer that the copy is signed already. */
bool isSignedAlready(const kvdoc::keCommunicationError& failure);

/**
    The items of the copy's trailer, from the open store or else the
    closed one: the notice, the journal and every signature.
*/
std::vector<std::unique_ptr<kvdoc::Item>>
registeredTrailerItems(kvinterfaces::IAuthenticationService& authentication,
                       const std::shared_ptr<kvcomm::CommsManager>& commsManager, const std::u16string& copyName);

/**
    From a remote signature's reply (or a trailer): the registered
    signature that is the one sent (same signatory banner, signing cell,
    version sequence and certificate key) and whose value verifies under
    that key for this document's link, then the registry journal. Anything
    else is keCommunicationError 508 "bad server response: '%s'" with
    "non-compliant response from server", before the document is touched.
*/
std::vector<std::unique_ptr<kvdoc::Item>> remoteSignatureParts(std::vector<std::unique_ptr<kvdoc::Item>> items,
                                                               const kvdoc::CompositeItem& sent,
                                                               const std::string& certificate,
                                                               const std::string& documentLink);
} // namespace signerportal
} // namespace kvservice
