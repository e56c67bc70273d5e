// Signing the main document: the holder's invitation filled with a signature made on the card.
#include "services/signer/SignerSupportService.h"

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/TextItem.h"
#include "model/persons/PartyText.h"
#include "model/persons/RegisteredPerson.h"
#include "services/signer/HolderTokenKey.h"
#include "services/signer/SignatureValueBlock.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerPortal.h"
#include "services/signer/SignerWorkingTree.h"

namespace kvservice
{
namespace
{
const char* const signingStep = "sign the main document";

/**
    The holder's invitation: the first whose signatory carries the holder's
    banner, looked for over all invitations first; a namesake's cell is never
    taken. Only an invitation without any banner may be matched by name
    (level 1).
*/
kvdoc::CompositeItem* holderInvitation(kvdoc::Tarnil& tree, const std::string& holderBanner,
                                       const std::u16string& holderName)
{
    kvdoc::CompositeItem* byName = nullptr;
    for (kvdoc::CompositeItem* signature : compositeChildren(tree, "Doc%Signature"))
    {
        if (!signature->contains("Signatory"))
            continue;
        const kvdoc::RegisteredPerson signatory(signature->getChildAs<kvdoc::CompositeItem>("Signatory"));
        const std::string banner = signatory.getBinary("Banner");
        if (banner.size() == kvutils::Banner::byteCount && banner == holderBanner)
            return signature;
        if (byName == nullptr && banner.empty() && kvdoc::getFormattedPerson(signatory, 1) == holderName)
            byName = signature;
    }
    return byName;
}

/** Replaces the service order's text child, recording the change as the journal names it. */
void replaceOrderText(kvdoc::Tarnil& tree, const char* childTag, const std::u16string& newText,
                      const std::u16string& context, const std::u16string& before, const std::u16string& between)
{
    auto& serviceOrder = tree.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    tree.addJournalRecord(context, before + serviceOrder.getText(childTag) + between + newText + u"'");
    serviceOrder.removeAll(childTag);
    serviceOrder.addChild(std::make_unique<kvdoc::TextItem>(childTag, newText));
}
} // namespace

std::string SignerSupportService::signMainDocument(const std::string& document, const std::string& content,
                                                   const std::u16string& consent, std::int32_t personKey, bool& changed,
                                                   const std::u16string& exOfficio, const std::u16string& subject,
                                                   const std::u16string& documentType, const std::u16string& note)
{
    changed = false;
    StoredFormRoom storedForm(document.size(),
                              { consent.size(), exOfficio.size(), subject.size(), documentType.size(), note.size() });
    // The tree lives within this call, as document does: its body is read in place.
    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTreeViewing(document);
    if (tree->contains("Snd%SenderSeal") && !tree->contains("Doc%Journal"))
        throw kvdoc::keInvalidOperation(10, "%s", signermessages::alreadySealed);

    const kvinterfaces::IdentifiedPerson person = authenticationService->getCurrentPerson(personKey);
    const kvdoc::RegisteredPerson holder("RegisteredPerson", person);
    const std::u16string holderName = kvdoc::getFormattedPerson(holder, 2);
    const std::u16string holderShortName = kvdoc::getFormattedPerson(holder, 1);
    const kvinterfaces::KavroUser user = authenticationService->getCurrentUser();
    std::u16string cellReference = u"?";

    kvdoc::CompositeItem* invitation = holderInvitation(*tree, person.getBanner(), holderShortName);
    if (invitation == nullptr)
        throw kvdoc::keInvalidOperation(8, signermessages::noInvitation, kvutils::toUtf8(user.getName()).c_str());

    std::unique_ptr<kvdoc::CompositeItem> signature = cloneComposite(*invitation);
    if (signature->contains("SigningCell"))
        cellReference = kvutils::fromUtf8(
            kvutils::toString(signature->getChildAs<kvdoc::CompositeItem>("SigningCell").getInteger("Sequence")));
    const std::string signatoryBanner = signature->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner");
    if (signature->contains("DateSigned"))
        throw kvdoc::keInvalidOperation(9, signermessages::alreadySigned, kvutils::toUtf8(holderName).c_str(),
                                        kvutils::toUtf8(bannerTextOf(signatoryBanner)).c_str(),
                                        kvutils::toUtf8(cellReference).c_str());

    signature->removeAll("SignatureType");
    signature->addChild(std::make_unique<kvdoc::TextItem>("SignatureType", signatureTypeOfBanner(signatoryBanner)));
    if (!exOfficio.empty())
        signature->addChild(std::make_unique<kvdoc::TextItem>("ExOfficio", exOfficio));
    signature->addChild(std::make_unique<kvdoc::DateTimeItem>("DateSigned"));
    signature->addChild(std::make_unique<kvdoc::BinaryItem>("Certificate", authenticationService->getUserCertificate(),
                                                            kvdoc::ByteRepresentation_Raw));
    if (!consent.empty())
        signature->addChild(std::make_unique<kvdoc::TextItem>("Consent", consent));
    kvdoc::VersionTag::bump(signature->getChildAs<kvdoc::CompositeItem>("VersionTag"));

    const std::string ownDigest = digestOfChildren(
        *signature, { "VersionTag", "DateSigned", "Signatory", "SignedBy", "ExOfficio", "SigningCell", "Protocol" },
        "Doc%Signature");

    kvdoc::CompositeItem* token = findHolderToken(*tree, user.getUserId());
    if (token == nullptr)
        throw kvdoc::keCorruptedDocument(112, signermessages::missingItem,
                                         holderTokenPathText(user.getUserId()).c_str(), "kavro document", 1u);
    std::string documentLink;
    std::string contentDigest;
    std::string consentDigest = SignatureValueBlock::zeroPart();
    {
        const HolderTokenKey tokenKey(*token, *authenticationService->getCardEncryption());
        tokenKey.requireLength(signingStep);
        documentLink = documentLinkAlongside(
            *tree, [&] { contentDigest = digestOfBytes(content, "main document body"); },
            [&](const std::string& link) { tokenKey.requireExactFor(link, signingStep); });
        if (!consent.empty())
        {
            consentDigest = digestOfChildren(*signature, { "Consent" }, "Consent");
            signature->encryptChild(*tokenKey.contentCipher(signingStep), "Consent");
        }
    }

    const SignatureValueBlock valueBlock(ownDigest, documentLink, contentDigest, consentDigest);
    signature->addChild(valueBlock.toValueItem());
    signature->encryptChild(*authenticationService->getCardEncryption(), "Value");

    const std::u16string phaseText = signature->getText("Phase");
    const std::u16string journalContext = u"user:" + holderName;
    switch (enumerationValue(phaseText))
    {
    case kvdoc::PartyRole_Consentor:
    {
        removeChild(*tree, *invitation);
        tree->addChild(std::move(signature));
        changed = true;
        if (tree->contains("Snd%ServiceOrder"))
        {
            if (!subject.empty())
                replaceOrderText(*tree, "Subject", subject, journalContext, u"Subject '", u"' overwritten by '");
            if (!documentType.empty())
                replaceOrderText(*tree, "DocType", documentType, journalContext, u"DocType '", u"' changed to '");
        }
        if (!note.empty())
            tree->addNote(note, holderName);
        tree->addJournalRecord(journalContext, u"has signed in cell " + cellReference);
        return storedForm.serialize(*tree);
    }
    case kvdoc::PartyRole_Contractor:
    {
        if (!tree->contains("Doc%RegisteredDeliveryNotice"))
            throw kvdoc::keInvalidOperation(112, signermessages::missingItem, "Doc%RegisteredDeliveryNotice",
                                            "original document", 1u);
        const auto& notice = tree->getChildAs<kvdoc::CompositeItem>("Doc%RegisteredDeliveryNotice");
        const std::string path = "/account/uid/" + signerportal::bannerSegment(bannerTextOf(person.getBanner())) +
                                 "/tarnil/" + signerportal::copyNameSegment(notice) + "/signature";
        std::vector<std::unique_ptr<kvdoc::Item>> items;
        try
        {
            const std::string reply = signerportal::requestItems(
                commsManager, path, kvdoc::serializeItem(*signature, kvdoc::processDocumentSchema()));
            items = signerportal::readReplyItems(reply, path);
            if (items.size() != 2)
                throw kvdoc::keCommunicationError(508, signermessages::badServerResponse,
                                                  "non-compliant response from server");
        }
        catch (const kvdoc::keCommunicationError& failure)
        {
            // The reply to an earlier attempt was lost: the portal holds that signature; its trailer serves it.
            if (!signerportal::isSignedAlready(failure))
                throw;
            items = signerportal::registeredTrailerItems(*authenticationService, commsManager,
                                                         signerportal::copyName(notice));
        }
        items = signerportal::remoteSignatureParts(std::move(items), *signature,
                                                   authenticationService->getUserCertificate(), documentLink);

        // The portal's registered signature and journal take the place of the local ones.
        removeChild(*tree, *invitation);
        tree->removeAll("Doc%Journal");
        for (std::unique_ptr<kvdoc::Item>& item : items)
            tree->addChild(std::move(item));
        changed = true;
        tree->addJournalRecord(journalContext, u"has remotely signed in cell " + cellReference);
        return storedForm.serialize(*tree);
    }
    default:
        throw kvdoc::keInvalidOperation(5, signermessages::notAllowed, "SignerSupportService::signMainDocument",
                                        ("signature phase" + kvutils::toUtf8(phaseText)).c_str());
    }
}
} // namespace kvservice
