#include "services/signer/SignerPortal.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/ByteViewStreamBuffer.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/comms/PathSegment.h"
#include "services/comms/QuotedText.h"
#include "services/parser/UserIdentity.h"
#include "services/signer/InviteeCertificate.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerMessages.h"
#include "services/stores/StoreRequests.h"

#include <istream>
#include <optional>
#include <stdexcept>

namespace kvservice
{
namespace signerportal
{
namespace
{
const char* const bannerPattern = "[0-9A-Fa-f]{4}(?::[0-9A-Fa-f]{4}){7}";

constexpr int openStore = 1;
constexpr int closedStore = 3;

const kvdoc::CompositeItem* compositeChildOf(const kvdoc::CompositeItem& parent, const char* tag)
{
    return parent.contains(tag) ? dynamic_cast<const kvdoc::CompositeItem*>(&parent.findChild(tag)) : nullptr;
}

// Enough of a reader's message to say what was wrong, never a flood of portal bytes.
constexpr std::size_t quotedFailureLimit = 400;

[[noreturn]] void raiseBadStructure(const std::string& path, const char* failure)
{
    const std::string argument =
        path + " - invalid server response structure: " + kvcomm::QuotedText::clean(failure, quotedFailureLimit);
    throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, argument.c_str());
}

/** The signature's value, recovered with its own certificate's key, names its own items and this document. */
bool valueVerifies(const kvdoc::CompositeItem& signature, const std::string& documentLink)
{
    // A copy is checked: the signature goes into the document with its value as signed.
    const std::unique_ptr<kvdoc::Item> copy = signature.clone();
    auto* checked = dynamic_cast<kvdoc::CompositeItem*>(copy.get());
    if (checked == nullptr)
        return false;
    try
    {
        kvdoc::RSAPub_Encryption signerKey(checked->getBinary("Certificate"));
        std::optional<SignatureValueBlock> value;
        return checkSignatureValue(*checked, signerKey, documentLink, value) == SignatureValueCheck::verified;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool atEnd(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    return buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof();
}
} // namespace

std::string userIdSegment(const std::u16string& userId)
{
    return kvcomm::PathSegment::userId(kvutils::toUtf8(userId));
}

std::string bannerSegment(const std::u16string& bannerText)
{
    return kvcomm::PathSegment::encode(kvutils::toUtf8(bannerText), bannerPattern);
}

std::u16string copyName(const kvdoc::CompositeItem& deliveryNotice)
{
    return deliveryNotice.getText("SubmissionUID") + u"." + deliveryNotice.getText("CopyNumber");
}

std::string copyNameSegment(const kvdoc::CompositeItem& deliveryNotice)
{
    // The name as the portal registered it: the store paths alone upper-case it.
    return kvcomm::PathSegment::plain(kvutils::toUtf8(copyName(deliveryNotice)));
}

std::vector<std::unique_ptr<kvdoc::Item>> holderTokenReply(std::vector<std::unique_ptr<kvdoc::Item>> items,
                                                           const std::u16string& userId,
                                                           const std::string& holderBanner)
{
    std::vector<std::unique_ptr<kvdoc::Item>> holders;
    int tokens = 0;
    int invitations = 0;
    for (std::unique_ptr<kvdoc::Item>& item : items)
    {
        const auto* composite = dynamic_cast<const kvdoc::CompositeItem*>(item.get());
        const std::string tag = item->getTag();
        if (composite != nullptr && (tag == "Rcp%Token" || tag == "Local%Token"))
        {
            if (!isSameUser(composite->getText("Owner"), userId))
                throw kvdoc::keSecurityBreach(601, signermessages::cryptographicInitFailure, "decrypt document",
                                              "the server returned a token for another user");
            ++tokens;
            holders.push_back(std::move(item));
            continue;
        }
        const kvdoc::CompositeItem* signatory =
            composite != nullptr && tag == "Doc%Signature" ? compositeChildOf(*composite, "Signatory") : nullptr;
        if (signatory != nullptr && !composite->contains("DateSigned") &&
            signatory->getBinary("Banner") == holderBanner)
        {
            ++invitations;
            holders.push_back(std::move(item));
        }
        // Anything else is not the holder's to take: it stays out of the document.
    }
    if (tokens != 1 || invitations > 1)
        throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, "non-compliant response from server");
    return holders;
}

bool isSignedAlready(const kvdoc::keCommunicationError& failure)
{
    const std::string message = failure.what();
    return failure.getCode() == 506 && message.find("HTTP_409") != std::string::npos &&
           message.find("signed already") != std::string::npos;
}

std::vector<std::unique_ptr<kvdoc::Item>>
registeredTrailerItems(kvinterfaces::IAuthenticationService& authentication,
                       const std::shared_ptr<kvcomm::CommsManager>& commsManager, const std::u16string& name)
{
    std::string trailer;
    try
    {
        trailer = StoreRequests(authentication, commsManager, openStore).getTrailer(name);
    }
    catch (const kvdoc::keCommunicationError&)
    {
        // The signature may have made the document final: its copies are then in the closed store.
        trailer = StoreRequests(authentication, commsManager, closedStore).getTrailer(name);
    }
    return readReplyItems(trailer, "trailer of " + kvutils::toUtf8(name));
}

std::vector<std::unique_ptr<kvdoc::Item>> remoteSignatureParts(std::vector<std::unique_ptr<kvdoc::Item>> items,
                                                               const kvdoc::CompositeItem& sent,
                                                               const std::string& certificate,
                                                               const std::string& documentLink)
{
    const auto stampSequence = [](const kvdoc::CompositeItem& signature)
    {
        const kvdoc::CompositeItem* stamp = compositeChildOf(signature, "VersionTag");
        return stamp != nullptr ? stamp->getInteger("Sequence") : -1;
    };
    const auto cellSequence = [](const kvdoc::CompositeItem& signature)
    {
        const kvdoc::CompositeItem* cell = compositeChildOf(signature, "SigningCell");
        return cell != nullptr ? cell->getInteger("Sequence") : -1;
    };
    const auto bannerOf = [](const kvdoc::CompositeItem& signature)
    {
        const kvdoc::CompositeItem* signatory = compositeChildOf(signature, "Signatory");
        return signatory != nullptr ? signatory->getBinary("Banner") : std::string();
    };

    std::unique_ptr<kvdoc::Item> signature;
    std::unique_ptr<kvdoc::Item> journal;
    const char* mismatch = "no registered signature of the signatory";
    for (std::unique_ptr<kvdoc::Item>& item : items)
    {
        const auto* composite = dynamic_cast<const kvdoc::CompositeItem*>(item.get());
        if (composite == nullptr)
            continue;
        if (item->getTag() == "Doc%Journal" && !journal)
        {
            journal = std::move(item);
            continue;
        }
        if (item->getTag() != "Doc%Signature" || signature || !composite->contains("DateSigned") ||
            bannerOf(*composite).empty() || bannerOf(*composite) != bannerOf(sent))
            continue;
        if (cellSequence(*composite) != cellSequence(sent))
            mismatch = "the registered signature is in another cell";
        else if (stampSequence(*composite) != stampSequence(sent))
            mismatch = "the registered signature has another sequence";
        else if (!haveSamePublicKey(composite->getBinary("Certificate"), certificate))
            mismatch = "the registered signature has another key";
        else if (!valueVerifies(*composite, documentLink))
            mismatch = "the registered signature does not verify";
        else
            signature = std::move(item);
    }
    if (!signature || !journal)
    {
        const std::string argument =
            std::string("non-compliant response from server: ") + (journal ? mismatch : "no registry journal");
        throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, argument.c_str());
    }
    std::vector<std::unique_ptr<kvdoc::Item>> parts;
    parts.push_back(std::move(signature));
    parts.push_back(std::move(journal));
    return parts;
}

std::string requestItems(const std::shared_ptr<kvcomm::CommsManager>& commsManager, const std::string& path,
                         const std::string& body)
{
    if (!commsManager)
    {
        const std::string argument = path + " - no comms manager";
        throw kvdoc::keCommunicationError(502, "no connection to server: '%s'", argument.c_str());
    }
    std::string reply = kvcomm::CommsManager::requestOrThrow(path, commsManager, body);
    if (reply.empty())
    {
        const std::string argument = path + " - empty response from server";
        throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, argument.c_str());
    }
    return reply;
}

std::vector<std::unique_ptr<kvdoc::Item>> readReplyItems(const std::string& reply, const std::string& path)
{
    std::vector<std::unique_ptr<kvdoc::Item>> items;
    bool trailingBytes = false;
    try
    {
        if (kvdoc::itemReader == nullptr)
            throw kvdoc::keSystemError(301, signermessages::missingImplementation, "KVX", "kvdoc::CompositeItem",
                                       "setValueBytes", "itemReader");
        kvdoc::ByteViewStreamBuffer buffer(reply);
        std::istream stream(&buffer);
        // Read as a document's children are: line breaks, blanks and '|' may stand around the items.
        while (std::unique_ptr<kvdoc::Item> item = kvdoc::itemReader(stream))
            items.push_back(std::move(item));
        trailingBytes = !atEnd(stream);
    }
    catch (const kvdoc::keException& failure)
    {
        raiseBadStructure(path, failure.what());
    }
    catch (const std::range_error& failure)
    {
        // Text that is not UTF-8 is as unusable as a broken item.
        raiseBadStructure(path, failure.what());
    }
    // The reader stops without an item at a 0xFF byte: what follows it is no part of the reply.
    if (trailingBytes)
        raiseBadStructure(path, "bytes that are no item");
    return items;
}
} // namespace signerportal
} // namespace kvservice
