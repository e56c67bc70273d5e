// What addressees do with their copies: accept, refuse, open (token), sign remotely, archive.
#include "tools/portal/PortalService.h"

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "model/persons/PartyText.h"
#include "tools/portal/CopyViews.h"
#include "tools/portal/ItemBytes.h"
#include "tools/portal/JournalEditor.h"
#include "tools/portal/PortalError.h"

#include <memory>

namespace kvportal
{
namespace
{
const std::string listingHead = "____________\n[";
const std::string listingTail = "] -----------\n_____________\n";

/** The registered name that an accept or refuse listing names; empty when the listing is not of that form. */
std::string listedName(const std::string& listing)
{
    // The listing must be longer than head plus tail and must begin and end with them exactly, so
    // head + "NAME" + tail yields "NAME". A name holding a bracket or a line end is returned
    // empty.
    if (listing.size() <= listingHead.size() + listingTail.size() ||
        listing.compare(0, listingHead.size(), listingHead) != 0 ||
        listing.compare(listing.size() - listingTail.size(), listingTail.size(), listingTail) != 0)
        return std::string();
    const std::string name =
        listing.substr(listingHead.size(), listing.size() - listingHead.size() - listingTail.size());
    return name.find_first_of("[]\n\r") == std::string::npos ? name : std::string();
}

const kvdoc::CompositeItem* foundComposite(const kvdoc::CompositeItem& parent, const char* tag)
{
    // A child with this tag that is not a composite also gives null, through the pointer
    // dynamic_cast.
    return parent.contains(tag) ? dynamic_cast<const kvdoc::CompositeItem*>(&parent.findChild(tag)) : nullptr;
}

/** Restores a document when a change fails half way, so that no request leaves it half changed. */
class DocumentRollback
{
public:
    // A whole copy of the document is taken at construction. Unless commit() has run, the
    // destructor assigns it back, so a throw from the journal or from checkCompletion undoes every
    // change made to the document in between.
    explicit DocumentRollback(RegisteredDocument& changed) : document(changed), saved(changed) {}
    ~DocumentRollback()
    {
        if (!committed)
            document = saved;
    }
    DocumentRollback(const DocumentRollback&) = delete;
    DocumentRollback& operator=(const DocumentRollback&) = delete;
    void commit() { committed = true; }

private:
    RegisteredDocument& document;
    RegisteredDocument saved;
    bool committed = false;
};
} // namespace

// Refused, Contracted, Expired and Undeliverable are final for every involvement. Opened is final
// only for involvements from Unknown to Informed; an opened copy outside that range is not yet
// final.
bool PortalService::isFinalStatus(int addresseeStatus, int involvement)
{
    switch (addresseeStatus)
    {
    case kvdoc::AddresseeStatus_Refused:
    case kvdoc::AddresseeStatus_Contracted:
    case kvdoc::AddresseeStatus_Expired:
    case kvdoc::AddresseeStatus_Undeliverable:
        return true;
    case kvdoc::AddresseeStatus_Opened:
        return involvement >= kvdoc::Involvement_Unknown && involvement <= kvdoc::Involvement_Informed;
    default:
        return false;
    }
}

// The order matters. The event is written first, then completion may add a document event and a
// status record, and the journal is bumped and committed once for all of them.
void PortalService::commitAddresseeStatus(RegisteredDocument& document, const RegisteredCopy& copy,
                                          JournalEditor& journal)
{
    journal.addresseeEvent(copy.addressedTo, copy.status, copy.reason);
    checkCompletion(document, journal);
    journal.bump();
    journal.commit();
}

void PortalService::checkCompletion(RegisteredDocument& document, JournalEditor& journal)
{
    // Only a Registered document can end, so a forced or earlier final status stays as it is.
    if (document.status != kvdoc::DocumentStatus_Registered)
        return;
    bool anyAddressee = false;
    bool anyContractor = false;
    bool contractorsSigned = true;
    for (const RegisteredCopy& copy : document.copies)
    {
        // Sender copies are skipped. The first addressee that is not yet final ends the check with
        // nothing changed.
        if (copy.sender)
            continue;
        anyAddressee = true;
        if (!isFinalStatus(copy.status, copy.involvement))
            return;
        if (copy.isContractor())
        {
            anyContractor = true;
            contractorsSigned = contractorsSigned && copy.status == kvdoc::AddresseeStatus_Contracted;
        }
    }
    // A document with only sender copies never completes here.
    if (!anyAddressee)
        return;
    // Executed needs at least one contractor, and every contractor must be Contracted. One
    // contractor Refused, or no contractor at all, gives Completed.
    const bool executed = anyContractor && contractorsSigned;
    document.status = executed ? kvdoc::DocumentStatus_Executed : kvdoc::DocumentStatus_Completed;
    document.statusAt.setNow();
    journal.documentEvent(document.status, executed ? "every contractor has signed" : "every addressee has answered");
    journal.writeStatusRecord();
    // Only copies still in the available store move to the closed store; copies in any other store
    // stay where they are.
    for (RegisteredCopy& copy : document.copies)
    {
        if (copy.store == availableStore)
            portal.place(copy, closedStore);
    }
}

PortalReply PortalService::answer(const Account& account, bool accept, const std::string& body)
{
    kvdoc::CompositeItem container("KARC");
    try
    {
        // The body is read as the value of a KARC composite, and a read failure is a 400 that
        // includes the cause.
        container.setValueBytes(body);
    }
    catch (const std::exception& error)
    {
        throw PortalError(400, std::string("the answer cannot be read: ") + error.what());
    }
    // The verb must match the route, so an ACCEPT body posted to the refuse route is a 400.
    const std::string expectedVerb = accept ? "ACCEPT" : "REFUSE";
    const std::string verb = container.getPath("Verb");
    if (verb != expectedVerb)
        throw PortalError(400, "the verb '" + verb + "' does not match this route");
    const std::string name = listedName(kvutils::toUtf8(container.getText("Listing")));
    if (name.empty())
        throw PortalError(400, "the listing is not in the expected form");

    const auto found = portal.copy(name);
    RegisteredDocument* document = found.first;
    RegisteredCopy* copy = found.second;
    // A copy held by someone else, and the sender's own copy, get the same 404 as a missing copy.
    if (copy == nullptr || copy->holder != account.userId || copy->sender)
        throw PortalError(404, "no document " + name + " in store 0");
    const CopyDecision decision = accept ? CopyDecision::accepted : CopyDecision::refused;
    PortalReply reply;
    reply.body = body;
    // The same answer again (a retry after a lost reply) is echoed with nothing new.
    if (copy->decision == decision)
        return reply;
    // This is checked before the store and the document status, so a retry still echoes after the
    // copy has left store 0 or the document has ended. The opposite decision already taken is a
    // 409.
    if (copy->decision != CopyDecision::none)
        throw PortalError(409, name + " was already " + (accept ? "refused" : "accepted"));
    if (copy->store != incomingStore)
        throw PortalError(404, "no document " + name + " in store 0");
    if (document->status != kvdoc::DocumentStatus_Registered)
        throw PortalError(409, "document " + document->submissionUid + " is no longer registered");

    // The rollback guard is set up before any field of the copy changes, so a failure while
    // committing restores the document.
    DocumentRollback rollback(*document);
    JournalEditor journal(*document, worldData.partition);
    copy->decision = decision;
    copy->status = accept ? kvdoc::AddresseeStatus_Accepted : kvdoc::AddresseeStatus_Refused;
    copy->reason = accept ? "accepted by the addressee" : "refused by the addressee";
    copy->statusAt.setNow();
    // Accepting puts the copy in the available store; refusing puts it in noStore.
    portal.place(*copy, accept ? availableStore : noStore);
    commitAddresseeStatus(*document, *copy, journal);
    rollback.commit();
    // A change and a repeat both echo the request body; only changed tells the caller to save.
    reply.changed = true;
    return reply;
}

PortalReply PortalService::token(const Account& account, int store, const std::string& name, const std::string& body)
{
    if (store == incomingStore)
        throw PortalError(404, "a copy in store 0 must be accepted first: " + name);
    const auto found = portal.copy(name);
    RegisteredDocument* document = found.first;
    RegisteredCopy* copy = found.second;
    if (copy == nullptr || copy->holder != account.userId || copy->store != store)
        throw PortalError(404, "no document " + name + " in store " + std::to_string(store));
    // The body is a certificate. Its common name, normalized the same way as the account's banner
    // text, must name this account, and it must carry the account's public key; otherwise the
    // reply is a 403.
    const std::string commonName = SealedDocumentCheck::certificateCommonName(body);
    if (commonName.empty())
        throw PortalError(400, "the certificate cannot be read");
    if (kvutils::toUtf8(kvutils::normalizeUserId(kvutils::fromUtf8(commonName))) != account.normalizedId)
        throw PortalError(403, "the certificate names " + commonName + ", not account " + account.dottedId);
    if (!SealedDocumentCheck::certificateCarriesKey(body, account.publicKeyPem))
        throw PortalError(403, "the certificate's key is not the key of account " + account.dottedId);

    kvdoc::SecretBytes tokenKey;
    // The key is derived and the reply is built for every valid request, repeats included, before
    // any status change.
    inspector.deriveTokenKey(*document, tokenKey);
    // An invitation goes only to a contractor that has one and has not yet signed.
    const bool invited =
        copy->isContractor() && !copy->invitation.empty() && copy->status != kvdoc::AddresseeStatus_Contracted;
    PortalReply reply;
    reply.body = tokenReply(*document, *copy, account, body, tokenKey.bytes(), invited);

    // Only an addressee copy in the Accepted status moves to Opened. A sender, or a copy already
    // Opened or further along, gets the reply again with no state change.
    if (!copy->sender && copy->status == kvdoc::AddresseeStatus_Accepted)
    {
        DocumentRollback rollback(*document);
        JournalEditor journal(*document, worldData.partition);
        copy->status = kvdoc::AddresseeStatus_Opened;
        copy->reason = "key delivered to the addressee";
        copy->statusAt.setNow();
        commitAddresseeStatus(*document, *copy, journal);
        rollback.commit();
        reply.changed = true;
    }
    return reply;
}

PortalReply PortalService::signature(const Account& account, const std::string& name, const std::string& body)
{
    const auto found = portal.copy(name);
    RegisteredDocument* document = found.first;
    RegisteredCopy* copy = found.second;
    // The checks run in this order: holder (404), contractor (403), already signed or not accepted
    // (409), closed document (409). They all run before the body is read.
    if (copy == nullptr || copy->holder != account.userId)
        throw PortalError(404, "no document " + name + " for account " + account.dottedId);
    if (!copy->isContractor())
        throw PortalError(403, "copy " + name + " is not a contractor's");
    if (copy->status == kvdoc::AddresseeStatus_Contracted)
        throw PortalError(409, "copy " + name + " is signed already");
    if (copy->status != kvdoc::AddresseeStatus_Accepted && copy->status != kvdoc::AddresseeStatus_Opened)
        throw PortalError(409, "copy " + name + " is not accepted");
    if (document->status != kvdoc::DocumentStatus_Registered)
        throw PortalError(409, "document " + document->submissionUid + " is closed");

    std::unique_ptr<kvdoc::CompositeItem> received;
    try
    {
        received = readComposite(body);
    }
    catch (const std::exception& error)
    {
        throw PortalError(400, std::string("the body must be exactly one Doc%Signature: ") + error.what());
    }
    if (received->getTag() != "Doc%Signature")
        throw PortalError(400, "the body must be exactly one Doc%Signature, not " + received->getTag());
    // Each field is matched to this copy. The signatory's banner must be the account's, the cell
    // and version-tag sequences must be the copy's cell and invitation, the phase must be the
    // contractor role's name, and DateSigned and Certificate must be present.
    const kvdoc::CompositeItem* signatory = foundComposite(*received, "Signatory");
    if (signatory == nullptr || signatory->getBinary("Banner") != account.bannerBytes)
        throw PortalError(403, "the signatory is not the holder of account " + account.dottedId);
    const kvdoc::CompositeItem* cell = foundComposite(*received, "SigningCell");
    if (cell == nullptr || cell->getInteger("Sequence") != copy->cellSequence)
        throw PortalError(400, "the signature is not in cell " + std::to_string(copy->cellSequence));
    const kvdoc::CompositeItem* versionTag = foundComposite(*received, "VersionTag");
    if (versionTag == nullptr || versionTag->getInteger("Sequence") != copy->invitationSequence)
        throw PortalError(400, "the signature's sequence is not the invitation's " +
                                   std::to_string(copy->invitationSequence));
    if (received->getText("Phase") != kvdoc::partyRoleNames[kvdoc::PartyRole_Contractor])
        throw PortalError(400, "the signature's phase is not 2-Contractor");
    if (!received->contains("DateSigned") || !received->contains("Certificate"))
        throw PortalError(400, "the signature has no DateSigned or no Certificate");
    // The cryptographic check gets a freshly read composite and runs after all the field checks,
    // so anything it throws leaves the document untouched.
    inspector.verifyContractorSignature(*readComposite(body), *document, account);

    // Unlike commitAddresseeStatus, a signature event follows the addressee event, and the raw
    // signature body is stored. Only then do completion, bump and commit run once.
    DocumentRollback rollback(*document);
    JournalEditor journal(*document, worldData.partition);
    const std::string cellText = std::to_string(copy->cellSequence);
    copy->status = kvdoc::AddresseeStatus_Contracted;
    copy->reason = "signature registered in cell " + cellText;
    copy->statusAt.setNow();
    journal.addresseeEvent(copy->addressedTo, copy->status, copy->reason);
    journal.signatureEvent(kvutils::toUtf8(kvdoc::formatPartyText(*signatory)), "<" + account.dottedId + ">",
                           kvutils::toUtf8(received->getText("Phase")),
                           "remote signature registered in cell " + cellText);
    document->signatures.push_back(body);
    checkCompletion(*document, journal);
    journal.bump();
    journal.commit();
    rollback.commit();

    PortalReply reply;
    // The reply is the accepted signature followed by the document's journal as it stands after
    // this change.
    reply.body = body + document->journal;
    reply.changed = true;
    return reply;
}

PortalReply PortalService::archive(const Account& account, const std::string& name)
{
    const auto found = portal.copy(name);
    const RegisteredDocument* document = found.first;
    RegisteredCopy* copy = found.second;
    if (copy == nullptr || copy->holder != account.userId)
        throw PortalError(404, "no document " + name + " for account " + account.dottedId);
    // Archiving needs a final document: Completed, Executed or Rejected.
    if (document->status != kvdoc::DocumentStatus_Completed && document->status != kvdoc::DocumentStatus_Executed &&
        document->status != kvdoc::DocumentStatus_Rejected)
        throw PortalError(409, "document not final");
    PortalReply reply;
    reply.body = "ARCHIVE DEPOSIT";
    reply.contentType = "text/plain";
    // A repeated order gets the same text without touching archivedAt, so changed is set only the
    // first time.
    if (!copy->archived)
    {
        copy->archived = true;
        copy->archivedAt.setNow();
        reply.changed = true;
    }
    return reply;
}
} // namespace kvportal
