#pragma once

#include "tools/portal/PortalReply.h"
#include "tools/portal/PortalState.h"
#include "tools/portal/Route.h"
#include "tools/portal/SealedDocumentCheck.h"
#include "tools/portal/World.h"

#include <cstdint>
#include <string>

namespace kvportal
{
/**
    The portal's behaviour, without HTTP: it answers a matched route and its
    body exactly as the program reads the answers, and changes the state as
    the registry does (registration, accept, refuse, token delivery, remote
    signature, archive order, completion). Not thread-safe: the emulator
    calls it under its state lock.

    Every refusal is an error reply with the status and one line of reason;
    handle() never throws.
*/
class PortalService
{
public:
    PortalService(World world, bool verifySignatures);

    PortalReply handle(const RouteMatch& route, const std::string& body);

    /** The user id of the account a route names (owner or uid form), or 0. */
    std::uint64_t accountOf(const RouteMatch& route) const;

    const PortalState& state() const { return portal; }
    PortalState& state() { return portal; }
    const World& world() const { return worldData; }
    void replaceState(PortalState newState) { portal = std::move(newState); }

    /** The journal of a document (item bytes); empty for an unknown document. */
    std::string journalOf(const std::string& submissionUid) const;

    // Control operations: each writes events and bumps the journal as a real change does.

    /** Sets a document's status (any status, Rejected included). PortalError 404 or 400. */
    void forceDocumentStatus(const std::string& submissionUid, int status);
    /** Sets an addressee's status with a reason; Expired takes the copy out of store 0. */
    void setAddresseeStatus(const std::string& registeredName, int status, const std::string& reason);
    /** Publishes another certificate for the person from now on. std::invalid_argument for an unknown person. */
    void renewCertificate(const std::string& personId, const std::string& certificateDer);

    /** The registry's Addressee and completion rules, for the control operations and the answers. */
    static bool isFinalStatus(int addresseeStatus, int involvement);

private:
    PortalReply route(const RouteMatch& route, const std::string& body);

    const Account& ownerAccount(const std::string& userId) const;
    const Account& bannerAccount(const std::string& bannerText) const;

    PortalReply listStore(const Account& account, int store) const;
    PortalReply summarizeStore(const Account& account, int store) const;
    PortalReply copyExists(const Account& account, int store, const std::string& name) const;
    PortalReply trailer(const Account& account, int store, const std::string& name) const;
    PortalReply document(const Account& account, int store, const std::string& name) const;
    PortalReply directory(const std::string& community) const;
    PortalReply certificate(const std::string& request) const;
    PortalReply verification(const std::string& documentId, const std::string& signerBanner) const;

    PortalReply transmit(const Account& sender, const std::string& preSubmissionUid, const std::string& body);
    PortalReply answer(const Account& account, bool accept, const std::string& body);
    PortalReply token(const Account& account, int store, const std::string& name, const std::string& body);
    PortalReply signature(const Account& account, const std::string& name, const std::string& body);
    PortalReply archive(const Account& account, const std::string& name);

    /** Ends a Registered document whose addressees are all final, and moves its copies to store 3. */
    void checkCompletion(RegisteredDocument& document, class JournalEditor& journal);
    /** The copy's new addressee status into the journal, the document ended if that was the last, then committed. */
    void commitAddresseeStatus(RegisteredDocument& document, const RegisteredCopy& copy, class JournalEditor& journal);
    std::string newSubmissionUid() const;

    World worldData;
    bool verifying;
    SealedDocumentCheck inspector;
    PortalState portal;
};
} // namespace kvportal
