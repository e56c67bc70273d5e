#pragma once

#include "services/signer/WorkCommand.h"
#include "services/values/DirectoryEntry.h"
#include "services/values/Signatory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvinterfaces
{
/**
    The operations on a document that need the card holder's keys: create,
    open (decrypt), invite signatories, sign, verify every signature, seal
    for sending, and read a work command.

    A document goes in as its stored bytes and, where it changes, comes back
    as new bytes; the caller's bytes are never changed and the service keeps
    nothing between calls. Every failure is a kvdoc::keException subclass.
    The card operations need a holder that the fingerprint gate verified.

    The interface has no virtual destructor: the shared pointer that owns the
    service must be made from the concrete class, which it then destroys.
*/
class ISignerSupportService
{
public:
    /**
        A new document around content for the card holder. An empty
        preSubmissionId is replaced by 32 random hexadecimal digits; with
        inviteEditor the holder is also invited to sign, in a cell with
        editorRole ("Principal" when empty).
    */
    virtual std::string createDocument(const std::string& content, std::string& preSubmissionId, bool inviteEditor,
                                       const std::u16string& editorRole, const std::u16string& subject,
                                       const std::u16string& documentType, const std::u16string& reference,
                                       const std::u16string& note) = 0;

    /**
        The plain main content, deciphered with the holder's token (fetched
        from the portal for a registered copy without one), and what the
        holder may do next. Returns the document, changed only when a token
        was fetched.
    */
    virtual std::string openDocument(const std::string& document, std::string& content, bool& tokenFetched,
                                     bool& invited, bool& lastSignatory, bool& preparing,
                                     std::u16string& tokenText) = 0;

    /** Invites each natural person of the list to sign and gives each a token for the content. */
    virtual std::string inviteSignatory(const std::string& document,
                                        const std::vector<std::shared_ptr<DirectoryEntry>>& invitees,
                                        const std::u16string& tokenText) = 0;

    /**
        Fills the holder's invitation with a signature made on the card over
        the plain content and the consent; a contractor's signature is
        registered by the portal instead. changed tells whether the document
        changed.
    */
    virtual std::string signMainDocument(const std::string& document, const std::string& content,
                                         const std::u16string& consent, std::int32_t personKey, bool& changed,
                                         const std::u16string& exOfficio, const std::u16string& subject,
                                         const std::u16string& documentType, const std::u16string& note) = 0;

    /**
        Lists every signature of the document in signatories and checks each
        as deeply as level asks (0 list, 1 signer's certificate, 2 also the
        content and consent with the caller's token); returns the number of
        sound entries.
    */
    virtual std::int32_t verifyAllSignatures(const std::string& document, std::int32_t level,
                                             std::vector<std::shared_ptr<Signatory>>& signatories) = 0;

    /** Drops unfilled invitations and adds the sender's seal, signed on the card. */
    virtual std::string sealDocument(const std::string& document, const std::u16string& reference,
                                     std::int32_t personKey, const std::u16string& subject,
                                     const std::u16string& documentType, const std::u16string& note) = 0;

    /** The work command stored in bytes. */
    virtual kvservice::WorkCommand readWorkCommand(const std::string& bytes) = 0;

protected:
    // Not virtual by design; protected so that nothing deletes a service through the interface.
    ~ISignerSupportService() = default;
};
} // namespace kvinterfaces
