/*
 * Builds the byte strings the portal keeps and serves for a registered copy. makeNotice and
 * makeInvitation assemble item trees and serialise them with itemBytes, and their results are kept
 * on the copy for fullCopy, registryView and tokenReply to reuse. fullCopy parses the sealed text
 * and the stored item bytes back into one tree before serialising it, whereas registryView only
 * joins stored bytes. listingLine takes its size from fullCopy, so the listing always agrees with
 * the full copy.
 */
#include "tools/portal/CopyViews.h"

#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Signature.h"
#include "model/document/Tarnil.h"
#include "model/document/Token.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/TextItem.h"
#include "model/persons/PartyText.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "tools/portal/ItemBytes.h"

#include <memory>

namespace kvportal
{
namespace
{
// Optional tags are skipped instead of being copied empty.
void cloneIfPresent(kvdoc::CompositeItem& target, const kvdoc::CompositeItem& source, const char* tag)
{
    if (source.contains(tag))
        target.addClone(source.findChild(tag));
}

// The stored bytes are parsed back into items so that they become children of the tree rather than
// one opaque value.
void appendItems(kvdoc::CompositeItem& target, const std::string& bytes)
{
    for (auto& item : readItemSequence(bytes))
        target.addChild(std::move(item));
}
} // namespace

std::string makeNotice(const kvdoc::CompositeItem& sealed, const kvutils::GeoDateTime& registeredAt,
                       const std::string& submissionUid, const std::string& copyNumber)
{
    const auto& order = sealed.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    const auto& seal = sealed.getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");
    kvdoc::CompositeItem notice("Doc%RegisteredDeliveryNotice");
    notice.addChild(std::make_unique<kvdoc::VersionTag>());
    // These loops place the children in the notice's fixed order, which interleaves tags from the
    // service order and the seal.
    for (const char* tag : { "Subject", "DocType", "Reference" })
        cloneIfPresent(notice, order, tag);
    // Cloning leaves the parsed seal as it was; only the clone is retagged.
    auto sender = seal.findChild("Signatory").clone();
    sender->setTag("Sender");
    notice.addChild(std::move(sender));
    for (const char* tag : { "Addressees", "ServiceSchedule" })
        cloneIfPresent(notice, order, tag);
    auto registered = std::make_unique<kvdoc::DateTimeItem>(registeredAt);
    registered->setTag("DateRegistered");
    notice.addChild(std::move(registered));
    notice.addChild(std::make_unique<kvdoc::TextItem>("SubmissionUID", kvutils::fromUtf8(submissionUid)));
    notice.addChild(std::make_unique<kvdoc::TextItem>("CopyNumber", kvutils::fromUtf8(copyNumber)));
    return itemBytes(notice);
}

std::string makeInvitation(const kvdoc::CompositeItem& addressee, int sequence)
{
    const auto& address = addressee.getChildAs<kvdoc::CompositeItem>("CommunicationAddress");
    auto signatory = std::make_unique<kvdoc::CompositeItem>("Signatory");
    signatory->addChild(
        std::make_unique<kvdoc::BinaryItem>("Banner", address.getBinary("Banner"), kvdoc::ByteRepresentation_Raw));
    // A moral person takes precedence over a natural one; with neither, the signatory carries only
    // the banner.
    if (addressee.contains("MoralPerson"))
        signatory->addClone(addressee.findChild("MoralPerson"));
    else if (addressee.contains("NaturalPerson"))
        signatory->addClone(addressee.findChild("NaturalPerson"));
    const auto& cell = addressee.getChildAs<kvdoc::CompositeItem>("SigningCell");
    kvdoc::Signature invitation(sequence, std::move(signatory), cell.getText("Role"),
                                std::to_string(cell.getInteger("Sequence")));
    // Phase 2 makes the program send the signature to the portal instead of signing locally.
    invitation.removeAll("Phase");
    invitation.addChild(std::make_unique<kvdoc::TextItem>("Phase", kvdoc::partyRoleNames[kvdoc::PartyRole_Contractor]));
    return itemBytes(invitation);
}

std::string addressedToText(const kvdoc::CompositeItem& addressee)
{
    const std::string party = kvutils::toUtf8(kvdoc::getFormattedParty(addressee, 1));
    const bool named = addressee.contains("NaturalPerson") || addressee.contains("MoralPerson");
    const std::string name = named ? kvutils::toUtf8(kvdoc::getFormattedPerson(addressee, 1)) : std::string();
    // Example: name "X" with party "<8.0.0.0.2>" gives "\"X\"<8.0.0.0.2>"; an empty name, or one
    // that already holds the party text, gives the party text alone.
    if (name.empty() || name.find(party) != std::string::npos)
        return party;
    return "\"" + name + "\"" + party;
}

std::string fullCopy(const RegisteredDocument& document, const RegisteredCopy& copy)
{
    kvdoc::Tarnil tree;
    tree.setValueBytes(document.sealedText);
    // The order is fixed: sealed text, remotely registered signatures, the copy's notice, then the
    // journal.
    for (const std::string& signature : document.signatures)
        appendItems(tree, signature);
    appendItems(tree, copy.notice);
    appendItems(tree, document.journal);
    std::string bytes;
    tree.serialize(bytes);
    return bytes;
}

std::string registryView(const RegisteredDocument& document, const RegisteredCopy& copy)
{
    // Notice first: the program takes a trailer as a notice only when it begins with one.
    std::string view = copy.notice + document.journal;
    // Every signature the document carries: the sender's sealed ones, then those registered remotely.
    kvdoc::Tarnil sealed;
    sealed.setValueBytes(document.sealedText);
    // Only the sealed tree's own Doc%Signature children are taken, each serialised again on its
    // own.
    const auto sealedSignatures = sealed.getChildren().equal_range("Doc%Signature");
    for (auto signature = sealedSignatures.first; signature != sealedSignatures.second; ++signature)
        view += itemBytes(*signature->second);
    for (const std::string& signature : document.signatures)
        view += signature;
    return view;
}

std::string listingLine(const RegisteredDocument& document, const RegisteredCopy& copy)
{
    // Because the size is measured on a full copy built here, it matches what fullCopy serves.
    return document.nameOf(copy) + "," + std::to_string(fullCopy(document, copy).size()) + "," +
           copy.enteredStore.formatIso() + "\n";
}

std::string tokenReply(const RegisteredDocument& document, const RegisteredCopy& copy, const Account& holder,
                       const std::string& certificateDer, const std::string& tokenKey, bool withInvitation)
{
    // The token key is encrypted under the certificate's public key and stored in the Key item,
    // marked as originally binary.
    kvdoc::RSAPub_Encryption cipher(certificateDer);
    auto key = std::make_unique<kvdoc::EncryptedItem>();
    key->setTag("Key");
    key->originalValueType = kvdoc::ValueType_Binary;
    kvdoc::encryptItemBytes(cipher, "Key", tokenKey, key->value);
    const kvdoc::Token token("Rcp%Token", u"", u"Registered copy " + kvutils::fromUtf8(document.nameOf(copy)),
                             kvutils::fromUtf8(holder.normalizedId), std::move(key), 0);
    std::string reply = itemBytes(token);
    // The invitation was made once at registration and is appended as stored.
    if (withInvitation)
        reply += copy.invitation;
    return reply;
}
} // namespace kvportal
