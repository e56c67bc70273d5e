#pragma once

#include "services/interfaces/IAuthenticationService.h"
#include "tools/portal/World.h"

#include <string>
#include <vector>

namespace kvportal
{
/**
    The document steps of one holder, made with the document model and the
    holder's authentication service the way the program's services make
    them: create (with the editor's invitation), add addressees, sign
    locally, seal, the transmission body, the merge of the registration,
    and, on a registered copy, opening it with the portal's token and
    filling the portal's invitation to sign.

    The emulator seeds its world with them, and tests use them for
    counterparts, without the program's services. Every failure is the
    document model's exception or std::runtime_error.
*/
class HolderDocuments
{
public:
    explicit HolderDocuments(kvinterfaces::IAuthenticationService& holder);

    /**
        A new document around content; with inviteEditor the creator is
        invited to sign in a cell with the role "Editor". An empty
        pre-submission id gets a random one.
    */
    std::string create(const std::string& content, const std::string& subject, const std::string& reference,
                       const std::string& documentType, bool inviteEditor, const std::string& preSubmissionUid);

    /** Adds addressees from the world (contractors get a signing cell with their role, "Contractor" by default). */
    std::string addAddressees(const std::string& document, const World& world, const std::vector<SeedAddressee>& to);

    /** Fills the holder's invitation locally (phase 1-Consentor), with content the plain main document. */
    std::string signLocally(const std::string& document, const std::string& content, const std::string& consent);

    /** Seals the document for sending: unfilled invitations dropped, the consent record, the seal signed. */
    std::string seal(const std::string& document, const std::string& reference);

    /** The document without its local parts: what the transmission sends. */
    static std::string transmissionBody(const std::string& sealedDocument);

    /** The pre-submission id of a document. */
    static std::string preSubmissionUid(const std::string& document);

    /** The sealed document with the portal's journal and notice in place of its own, as the program keeps it. */
    std::string mergeRegistration(const std::string& sealedDocument, const std::string& reply, const std::string& path);

    /** The plain main document of a registered copy, opened with the items of a token reply. */
    std::string openRegisteredCopy(const std::string& copy, const std::string& tokenReply);

    /**
        The holder's signature for the portal's invitation in a token reply
        (phase 2-Contractor): one "Doc%Signature" item, ready for the
        signature route.
    */
    std::string signRemotely(const std::string& copy, const std::string& tokenReply, const std::string& consent);

private:
    kvinterfaces::IAuthenticationService& holder;
};
} // namespace kvportal
