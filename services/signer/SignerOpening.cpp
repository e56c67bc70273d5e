// Opening a document: the holder's token, deciphered on the card, gives the content key.
#include "services/signer/SignerSupportService.h"

#include "model/base/Enumerations.h"
#include "model/base/LargeBuffer.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/persons/RegisteredPerson.h"
#include "security/crypto/SecureWipe.h"
#include "services/signer/HolderTokenKey.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerPortal.h"
#include "services/signer/SignerWorkingTree.h"

#include <utility>

namespace kvservice
{
namespace
{
const char* const openingStep = "acquire credit to open the document";

/**
    Store 3 (closed) when the portal's journal says the document is
    completed, executed or rejected; store 1 (available) otherwise. Only the
    first document event in tag order counts.
*/
int tokenStoreOf(const kvdoc::CompositeItem& tree)
{
    if (!tree.contains("Doc%Journal"))
        return 1;
    const auto* journal = dynamic_cast<const kvdoc::CompositeItem*>(&tree.findChild("Doc%Journal"));
    if (journal == nullptr)
        return 1;
    for (const auto& child : journal->getChildren())
    {
        if (!kvutils::matchesWhole(child.second->getTag(), "Event%\\d+%Document"))
            continue;
        const auto* event = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get());
        const int status = event != nullptr ? enumerationValue(event->getText("Event")) : 0;
        return (status == kvdoc::DocumentStatus_Completed || status == kvdoc::DocumentStatus_Executed ||
                status == kvdoc::DocumentStatus_Archived || status == kvdoc::DocumentStatus_Rejected)
                   ? 3
                   : 1;
    }
    return 1;
}
} // namespace

std::string SignerSupportService::openDocument(const std::string& document, std::string& content, bool& tokenFetched,
                                               bool& invited, bool& lastSignatory, bool& preparing,
                                               std::u16string& tokenText)
{
    content.clear();
    tokenFetched = false;
    invited = false;
    lastSignatory = false;
    preparing = false;
    tokenText.clear();

    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTree(document);
    if (!tree->contains("Doc%Content"))
        throw kvdoc::keCorruptedDocument(112, signermessages::missingItem, "Doc%Content", "kavro document", 1u);

    kvdoc::PositionPair found;
    preparing = tree->selectAll(found, "Doc%Journal|Snd%SenderSeal") == 0 &&
                tree->selectAll(found, "Snd%ServiceOrder/Addressees/Addressee") > 0;

    const kvinterfaces::IdentifiedPerson person = authenticationService->getCurrentPerson(0);
    const kvinterfaces::KavroUser user = authenticationService->getCurrentUser();

    kvdoc::CompositeItem* token = findHolderToken(*tree, user.getUserId());
    if (token == nullptr)
    {
        // A registered copy addressed to the holder: the portal hands out the token.
        if (!tree->contains("Doc%RegisteredDeliveryNotice"))
            throw kvdoc::keInvalidOperation(112, signermessages::missingItem, "Doc%RegisteredDeliveryNotice",
                                            "original document", 1u);
        const auto& notice = tree->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
        const auto tokenPath = [&](int store)
        {
            return "/account/owner/" + signerportal::userIdSegment(user.getUserId()) + "/store/" +
                   std::to_string(store) + "/tarnil/" + signerportal::copyNameSegment(notice) + "/token";
        };
        const int journalStore = tokenStoreOf(*tree);
        std::string path = tokenPath(journalStore);
        std::string reply;
        try
        {
            reply = signerportal::requestItems(commsManager, path, authenticationService->getUserCertificate());
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            // The local journal may be behind the portal's: the trailer's journal names the store now.
            if (failure.getCode() != 506)
                throw;
            kvdoc::CompositeItem trailerJournal("Trailer");
            for (std::unique_ptr<kvdoc::Item>& item : signerportal::registeredTrailerItems(
                     *authenticationService, commsManager, signerportal::copyName(notice)))
            {
                if (item->getTag() == "Doc%Journal")
                    trailerJournal.addChild(std::move(item));
            }
            const int trailerStore = tokenStoreOf(trailerJournal);
            if (trailerStore == journalStore)
                throw;
            path = tokenPath(trailerStore);
            reply = signerportal::requestItems(commsManager, path, authenticationService->getUserCertificate());
        }

        std::vector<std::unique_ptr<kvdoc::Item>> items = signerportal::holderTokenReply(
            signerportal::readReplyItems(reply, path), user.getUserId(), person.getBanner());
        for (std::unique_ptr<kvdoc::Item>& item : items)
        {
            if (item->getTag() == "Doc%Signature")
                invited = true;
            tree->addChild(std::move(item));
        }
        token = findHolderToken(*tree, user.getUserId());
        tokenFetched = true;
        tree->addJournalRecord(u"Open by " + user.getName() + u" " + user.getUserId(), u"token fetched from server");
    }

    std::string unchangedDocument;
    try
    {
        const HolderTokenKey tokenKey(*token, *authenticationService->getCardEncryption());
        tokenKey.requireLength(openingStep);
        auto* mainPart = tree->getSingle<kvdoc::CompositeItem>("/Doc%Content/MainPart");
        const auto requireLink = [&](const std::string& link) { tokenKey.requireExactFor(link, openingStep); };
        if (const kvdoc::EncryptedItem* body = encryptedBinaryChild(*mainPart, "Body"))
        {
            // Decrypting needs neither the link nor the tree.
            // Into the caller's buffer: opening again writes into pages already in place.
            documentLinkAlongside(
                *tree, [&] { body->decryptValueInto(*tokenKey.contentCipher(openingStep), content); }, requireLink);
        }
        else
        {
            requireLink(documentLinkOf(*tree));
            const std::unique_ptr<kvdoc::AES_Encryption> contentCipher = tokenKey.contentCipher(openingStep);
            // The decrypted item is this call's own: its bytes move, with nothing left to wipe.
            content = std::move(mainPart->getDecrypted(*contentCipher, "Body")->value);
        }
        if (!tokenFetched)
        {
            // The tree's cipher text is done with: the copy takes its pages, already in place, not fresh ones.
            kvdoc::keepForReuse(takeEncryptedBody(*tree));
            unchangedDocument = kvdoc::copyOfLargeBuffer(document);
        }
    }
    catch (...)
    {
        // A key whose link failed may still have decrypted the content.
        kvdoc::secureWipe(content);
        content.clear();
        throw;
    }
    authenticationService->releaseCard();

    tokenText = token->getText("Text");
    if (!tokenText.empty())
        tokenText += u" [" + token->getText("Context") + u"]";

    int signatureCount = 0;
    int signedCount = 0;
    for (kvdoc::CompositeItem* signature : compositeChildren(*tree, "Doc%Signature"))
    {
        ++signatureCount;
        if (signature->contains("DateSigned") && signature->contains("Value"))
        {
            ++signedCount;
            continue;
        }
        if (!invited && signature->contains("Signatory"))
        {
            const kvdoc::RegisteredPerson signatory(signature->getChildAs<kvdoc::CompositeItem>("Signatory"));
            invited = signatory.getBinary("Banner") == person.getBanner();
        }
    }
    lastSignatory = preparing && invited && signatureCount - signedCount == 1;

    if (tokenFetched)
        return serializeWorkingTree(*tree);
    return unchangedDocument;
}
} // namespace kvservice
