// Registration of a sealed document: the transmit route.
#include "tools/portal/PortalService.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "model/persons/PartyText.h"
#include "security/crypto/SecureRandom.h"
#include "tools/portal/CopyViews.h"
#include "tools/portal/JournalEditor.h"
#include "tools/portal/PortalError.h"

#include <algorithm>
#include <vector>

namespace kvportal
{
namespace
{
const char* const transmitReplyMissing = "the registration's notice is missing";

kvdoc::CompositeItem* compositeOf(kvdoc::Item& item)
{
    return dynamic_cast<kvdoc::CompositeItem*>(&item);
}

std::vector<kvdoc::CompositeItem*> childrenTagged(const kvdoc::CompositeItem& parent, const std::string& tag)
{
    std::vector<kvdoc::CompositeItem*> found;
    const auto range = parent.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
    {
        if (auto* composite = compositeOf(*child->second))
            found.push_back(composite);
    }
    return found;
}

std::string utf8(const std::u16string& text)
{
    return kvutils::toUtf8(text);
}

/** "<8.0.0.0.2>": the address by which the journal names a signer. */
std::string signerAddress(const kvdoc::CompositeItem& signer)
{
    const auto& signatory = signer.getChildAs<kvdoc::CompositeItem>("Signatory");
    return "<" + utf8(kvutils::bannerUserIdText(signatory.getBinary("Banner"))) + ">";
}

std::string signerTitle(const kvdoc::CompositeItem& signer)
{
    return utf8(kvdoc::formatPartyText(signer.getChildAs<kvdoc::CompositeItem>("Signatory")));
}

int highestSignatureSequence(const kvdoc::CompositeItem& sealed)
{
    int highest = 0;
    for (kvdoc::CompositeItem* signature : childrenTagged(sealed, "Doc%Signature"))
    {
        if (signature->contains("VersionTag"))
        {
            if (auto* tag = compositeOf(signature->findChild("VersionTag")))
                highest = std::max(highest, static_cast<int>(tag->getInteger("Sequence")));
        }
    }
    return highest;
}
} // namespace

std::string PortalService::newSubmissionUid() const
{
    while (true)
    {
        unsigned char bytes[8];
        kvutils::secureRandomFill(bytes, sizeof bytes);
        const std::string uid = kvutils::hexEncode(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
        if (portal.document(uid) == nullptr)
            return uid;
    }
}

PortalReply PortalService::transmit(const Account& sender, const std::string& preSubmissionUid, const std::string& body)
{
    kvdoc::Tarnil checked;
    try
    {
        checked.setValueBytes(body);
    }
    catch (const std::exception& error)
    {
        throw PortalError(400, std::string("the sealed document cannot be read: ") + error.what());
    }
    const std::string sealDigest = inspector.checkStructure(checked, preSubmissionUid);

    // A resend of the same seal by the same sender: the same registration, nothing new.
    for (const RegisteredDocument& registered : portal.documents)
    {
        if (registered.sender == sender.userId && registered.sealDigest == sealDigest)
        {
            const RegisteredCopy* own = registered.copyByNumber(0);
            if (own == nullptr)
                throw PortalError(500, transmitReplyMissing);
            PortalReply reply;
            reply.body = own->notice + registered.journal;
            return reply;
        }
    }

    const SealFindings findings = inspector.inspect(checked, sender);

    // Notices and invitations are copied from a parse that no digest has marked.
    kvdoc::Tarnil sealed;
    sealed.setValueBytes(body);
    const auto& order = sealed.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder");
    const auto& seal = sealed.getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal");

    RegisteredDocument document;
    document.submissionUid = newSubmissionUid();
    document.preSubmissionUid = preSubmissionUid;
    document.sender = sender.userId;
    document.sealDigest = sealDigest;
    document.sealedText = body;
    document.documentLink = findings.documentLink;
    document.contentDigest = findings.contentDigest;
    document.registeredAt.setNow();
    document.subject = utf8(order.getText("Subject"));
    document.reference = utf8(order.getText("Reference"));

    try
    {
        RegisteredCopy own;
        own.number = 0;
        own.holder = sender.userId;
        own.sender = true;
        document.copies.push_back(own);

        std::vector<kvdoc::CompositeItem*> addressees;
        if (order.contains("Addressees"))
        {
            if (auto* list = compositeOf(order.findChild("Addressees")))
                addressees = childrenTagged(*list, "Addressee");
        }
        int invitationSequence = highestSignatureSequence(sealed);
        bool deliverable = false;
        for (std::size_t index = 0; index < addressees.size(); ++index)
        {
            const kvdoc::CompositeItem& addressee = *addressees[index];
            RegisteredCopy copy;
            copy.number = static_cast<int>(index) + 1;
            copy.envelopeIndex = copy.number;
            copy.involvement = addressee.contains("Involvement")
                                   ? kvdoc::parseInvolvement(addressee.getText("Involvement"))
                                   : kvdoc::Involvement_Prime;
            if (addressee.contains("SigningCell"))
            {
                const auto& cell = addressee.getChildAs<kvdoc::CompositeItem>("SigningCell");
                copy.cellSequence = cell.getInteger("Sequence");
                copy.role = utf8(cell.getText("Role"));
            }
            copy.addressedTo = addressedToText(addressee);
            const kvdoc::CompositeItem* address = addressee.contains("CommunicationAddress")
                                                      ? compositeOf(addressee.findChild("CommunicationAddress"))
                                                      : nullptr;
            const Account* holder = nullptr;
            if (address == nullptr || !address->contains("Banner"))
                copy.reason = "address is not a banner";
            else if ((holder = portal.accountByBanner(address->getBinary("Banner"))) == nullptr)
                copy.reason = "no account for this address";
            if (holder == nullptr)
                copy.status = kvdoc::AddresseeStatus_Undeliverable;
            else
            {
                copy.holder = holder->userId;
                copy.status = kvdoc::AddresseeStatus_Pending;
                copy.reason = "delivered to the incoming store";
                deliverable = true;
                if (copy.isContractor() && addressee.contains("SigningCell"))
                {
                    copy.invitationSequence = ++invitationSequence;
                    copy.invitation = makeInvitation(addressee, copy.invitationSequence);
                }
            }
            copy.statusAt.setNow();
            document.copies.push_back(copy);
        }

        for (RegisteredCopy& copy : document.copies)
            copy.notice = makeNotice(sealed, document.registeredAt, document.submissionUid, copy.numberText());

        document.status = deliverable ? kvdoc::DocumentStatus_Registered : kvdoc::DocumentStatus_Rejected;
        document.statusAt.setNow();
        JournalEditor journal(document, worldData.partition);
        journal.documentEvent(kvdoc::DocumentStatus_Received,
                              "submission " + preSubmissionUid + " received from " + sender.dottedId);
        const bool verified = verifying;
        journal.signatureEvent(signerTitle(seal), signerAddress(seal), utf8(seal.getText("Phase")),
                               verified ? "seal verified" : "seal received unverified");
        for (kvdoc::CompositeItem* signature : childrenTagged(sealed, "Doc%Signature"))
        {
            std::string cell = "?";
            if (signature->contains("SigningCell"))
                cell =
                    std::to_string(signature->getChildAs<kvdoc::CompositeItem>("SigningCell").getInteger("Sequence"));
            journal.signatureEvent(signerTitle(*signature), signerAddress(*signature),
                                   utf8(signature->getText("Phase")),
                                   "signature in cell " + cell + (verified ? " verified" : " received unverified"));
        }
        if (deliverable)
            journal.documentEvent(kvdoc::DocumentStatus_Registered,
                                  "registered as " + document.submissionUid + " with " +
                                      std::to_string(document.copies.size()) + " copies");
        else
            journal.documentEvent(kvdoc::DocumentStatus_Rejected, "no addressee can be served");
        for (const RegisteredCopy& copy : document.copies)
        {
            if (!copy.sender)
                journal.addresseeEvent(copy.addressedTo, copy.status, copy.reason);
        }
        journal.writeStatusRecord();
        journal.commit();
    }
    catch (const kvdoc::keException& error)
    {
        throw PortalError(400, std::string("the sealed document cannot be registered: ") + error.getMessage());
    }

    for (RegisteredCopy& copy : document.copies)
    {
        if (copy.sender)
            portal.place(copy, document.status == kvdoc::DocumentStatus_Registered ? availableStore : closedStore);
        else if (copy.status == kvdoc::AddresseeStatus_Pending)
            portal.place(copy, incomingStore);
    }
    portal.documents.push_back(std::move(document));
    const RegisteredDocument& registered = portal.documents.back();

    PortalReply reply;
    reply.body = registered.copies.front().notice + registered.journal;
    reply.changed = true;
    return reply;
}
} // namespace kvportal
