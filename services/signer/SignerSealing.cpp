// Sealing a document for sending: the sender's seal, signed on the card, over content, order and consent.
#include "services/signer/SignerSupportService.h"

#include "model/base/Enumerations.h"
#include "model/base/keException.h"
#include "model/document/SecretBytes.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/TextItem.h"
#include "model/persons/PartyText.h"
#include "model/persons/RegisteredPerson.h"
#include "security/crypto/AES_Encryption.h"
#include "services/signer/SignatureValueBlock.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerWorkingTree.h"

namespace kvservice
{
namespace
{
/** The first invitation nobody filled (no "DateSigned" or no "Value"), or null. */
kvdoc::CompositeItem* firstUnfilledInvitation(const kvdoc::Tarnil& tree)
{
    for (kvdoc::CompositeItem* signature : compositeChildren(tree, "Doc%Signature"))
    {
        if (!signature->contains("DateSigned") || !signature->contains("Value"))
            return signature;
    }
    return nullptr;
}

/** Drops every unfilled invitation, recording each in the order found. */
void dropUnfilledInvitations(kvdoc::Tarnil& tree, const std::u16string& journalContext)
{
    while (kvdoc::CompositeItem* invitation = firstUnfilledInvitation(tree))
    {
        std::u16string cellReference = u"?";
        if (invitation->contains("SigningCell"))
            cellReference = fullCellReference(invitation->getChildAs<kvdoc::CompositeItem>("SigningCell"));
        std::u16string party = u"???";
        if (invitation->contains("Signatory"))
            party = kvdoc::formatPartyText(invitation->getChildAs<kvdoc::CompositeItem>("Signatory"));
        removeChild(tree, *invitation);
        tree.addJournalRecord(journalContext,
                              u"removed unfilled signature invitation for '" + party + u"' in cell " + cellReference);
    }
}

void replaceText(kvdoc::CompositeItem& parent, const char* childTag, const std::u16string& text)
{
    parent.removeAll(childTag);
    parent.addChild(std::make_unique<kvdoc::TextItem>(childTag, text));
}

/**
    The consent record: the authentication group's token (moved here from
    the document), the document type, who consented, the addressees and the
    sender.
*/
std::unique_ptr<kvdoc::CompositeItem> consentRecord(kvdoc::Tarnil& tree, const kvdoc::CompositeItem& serviceOrder,
                                                    const kvdoc::CompositeItem& sender)
{
    auto consent = std::make_unique<kvdoc::CompositeItem>("Consent");
    consent->addClone(tree.findChild("Snd%Token"));
    tree.removeAll("Snd%Token");
    consent->addChild(std::make_unique<kvdoc::TextItem>("DocType", serviceOrder.getText("DocType")));

    const std::vector<kvdoc::CompositeItem*> signatures = compositeChildren(tree, "Doc%Signature");
    if (!signatures.empty())
    {
        auto consentors = std::make_unique<kvdoc::CompositeItem>("Consentors");
        for (kvdoc::CompositeItem* signature : signatures)
        {
            if (!signature->contains("Signatory"))
                continue;
            auto consentor =
                std::make_unique<kvdoc::RegisteredPerson>(signature->getChildAs<kvdoc::CompositeItem>("Signatory"));
            consentor->setTag("Consentor");
            consentors->addChild(std::move(consentor));
        }
        consent->addChild(std::move(consentors));
    }
    if (serviceOrder.contains("Addressees"))
        consent->addClone(serviceOrder.findChild("Addressees"));

    std::unique_ptr<kvdoc::CompositeItem> senderCopy = cloneComposite(sender);
    senderCopy->setTag("Sender");
    consent->addChild(std::move(senderCopy));
    return consent;
}
} // namespace

std::string SignerSupportService::sealDocument(const std::string& document, const std::u16string& reference,
                                               std::int32_t personKey, const std::u16string& subject,
                                               const std::u16string& documentType, const std::u16string& note)
{
    // The tree lives within this call, as document does: its body is read in place.
    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTreeViewing(document);
    if (tree->contains("Snd%SenderSeal"))
        throw kvdoc::keInvalidOperation(10, "%s", signermessages::alreadySealed);
    if (tree->contains("Doc%Journal"))
        throw kvdoc::keInvalidOperation(5, signermessages::notAllowed, "seal and/or send", "Original Document");

    const kvdoc::RegisteredPerson sender("Signatory", authenticationService->getCurrentPerson(personKey));
    const std::u16string senderName = kvdoc::getFormattedPerson(sender, 2);
    const std::u16string senderContext = u"Sender:" + senderName;

    dropUnfilledInvitations(*tree, senderContext);

    if (!tree->contains("Snd%ServiceOrder"))
        throw kvdoc::keCorruptedDocument(112, signermessages::missingItem, "Snd%ServiceOrder", "document", 1u);
    auto& serviceOrder = tree->getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    if (reference.empty())
        throw kvdoc::keInvalidOperation(2, signermessages::invalidArgument, "SignerSupportService::sealDocument(...)",
                                        "reference",
                                        "Sender's reference cannot be left empty when sealing the document");
    replaceText(serviceOrder, "Reference", reference);

    const std::u16string userContext = u"user:" + senderName;
    if (!subject.empty())
    {
        tree->addJournalRecord(userContext,
                               u"Subject '" + serviceOrder.getText("Subject") + u"' overwritten by '" + subject + u"'");
        replaceText(serviceOrder, "Subject", subject);
    }
    if (!documentType.empty())
    {
        tree->addJournalRecord(userContext, u"DocType '" + serviceOrder.getText("DocType") + u"' changed to '" +
                                                documentType + u"'");
        replaceText(serviceOrder, "DocType", documentType);
    }
    if (!note.empty())
        tree->addNote(note, senderContext);

    if (!tree->contains("Snd%Token"))
        throw kvdoc::keSecurityBreach(112, signermessages::missingItem, "Snd%Token", "document", 1u);
    std::unique_ptr<kvdoc::CompositeItem> consent = consentRecord(*tree, serviceOrder, sender);

    auto seal = std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal");
    seal->addChild(std::make_unique<kvdoc::VersionTag>());
    seal->addChild(std::make_unique<kvdoc::DateTimeItem>("DateSealed"));
    seal->addChild(cloneComposite(sender));
    seal->addChild(
        std::make_unique<kvdoc::TextItem>("SignatureType", signatureTypeOfBanner(sender.getBinary("Banner"))));
    seal->addChild(std::make_unique<kvdoc::TextItem>("Phase", kvdoc::partyRoleNames[kvdoc::PartyRole_Sender]));
    seal->addChild(std::make_unique<kvdoc::BinaryItem>("Certificate", authenticationService->getUserCertificate(),
                                                       kvdoc::ByteRepresentation_Raw));

    const std::string sealDigest =
        digestOfChildren(*seal, { "VersionTag", "DateSealed", "Signatory", "SignedBy", "Protocol" }, "Snd%SenderSeal");
    const std::string contentDigest = documentLinkOf(*tree);
    const std::string orderDigest = digestOfChildren(*tree, { "Snd%ServiceOrder" }, "Snd%ServiceOrder");
    const std::string consentDigest = digestOfItem(*consent, "Consent");

    {
        // The consent goes under a fresh key that only the authentication group can recover.
        kvdoc::AES_Encryption consentCipher;
        seal->addChild(std::move(consent));
        seal->encryptChild(consentCipher, "Consent");

        kvdoc::SecretBytes consentKey;
        consentKey.bytes().reserve(contentDigest.size() + kvdoc::AES_Encryption::credentialLength);
        consentKey.bytes().append(contentDigest);
        if (consentCipher.getCredential(consentKey.bytes()) != 1)
            throw kvdoc::keSecurityBreach(604, "the cryptographic token '%s' is invalid - '%s'",
                                          consentCipher.getName().c_str(), consentCipher.getLastError().c_str());
        const std::shared_ptr<kvdoc::RSAPub_Encryption> groupCipher =
            authenticationService->getPublicKeyEncryption(personKey);
        auto wrappedKey = std::make_unique<kvdoc::EncryptedItem>();
        wrappedKey->setTag("ConsentKey");
        wrappedKey->originalValueType = kvdoc::ValueType_Binary;
        kvdoc::encryptItemBytes(*groupCipher, "ConsentKey", consentKey.bytes(), wrappedKey->value);
        seal->addChild(std::move(wrappedKey));
    }

    const SignatureValueBlock valueBlock(sealDigest, contentDigest, orderDigest, consentDigest);
    seal->addChild(valueBlock.toValueItem());
    seal->encryptChild(*authenticationService->getCardEncryption(), "Value");

    tree->addChild(std::move(seal));
    tree->addJournalRecord(senderContext, u"sealed document for sending");
    return serializeWorkingTree(*tree);
}
} // namespace kvservice
