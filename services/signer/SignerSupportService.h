#pragma once

#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/ISignerSupportService.h"

#include <memory>

namespace kvcomm
{
class CommsManager;
}

namespace kvservice
{
/**
    The signer support service: creates, opens, invites into, signs, seals
    and verifies documents with the card holder's keys, and reads work
    commands. The holder's identity, certificates and ciphers come from the
    authentication service; tokens of registered copies and remote
    signatures travel through the comms manager.

    Each operation builds its own working tree from the given bytes and
    throws it away at the end, so a failure never changes the caller's
    document. Key material (token keys, content credentials) lives in
    wiped holders only for the operation that needs it, and a tree into
    which anything was decrypted is never serialized.

    Calls come one at a time from the message thread. Create it as the
    concrete class under a shared pointer (the interface has no virtual
    destructor).
*/
class SignerSupportService final : public kvinterfaces::ISignerSupportService
{
public:
    SignerSupportService(std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService,
                         std::shared_ptr<kvcomm::CommsManager> commsManager);
    virtual ~SignerSupportService();

    SignerSupportService(const SignerSupportService&) = delete;
    SignerSupportService& operator=(const SignerSupportService&) = delete;

    std::string createDocument(const std::string& content, std::string& preSubmissionId, bool inviteEditor,
                               const std::u16string& editorRole, const std::u16string& subject,
                               const std::u16string& documentType, const std::u16string& reference,
                               const std::u16string& note) override;

    std::string openDocument(const std::string& document, std::string& content, bool& tokenFetched, bool& invited,
                             bool& lastSignatory, bool& preparing, std::u16string& tokenText) override;

    std::string inviteSignatory(const std::string& document,
                                const std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>>& invitees,
                                const std::u16string& tokenText) override;

    std::string signMainDocument(const std::string& document, const std::string& content, const std::u16string& consent,
                                 std::int32_t personKey, bool& changed, const std::u16string& exOfficio,
                                 const std::u16string& subject, const std::u16string& documentType,
                                 const std::u16string& note) override;

    std::int32_t verifyAllSignatures(const std::string& document, std::int32_t level,
                                     std::vector<std::shared_ptr<kvinterfaces::Signatory>>& signatories) override;

    std::string sealDocument(const std::string& document, const std::u16string& reference, std::int32_t personKey,
                             const std::u16string& subject, const std::u16string& documentType,
                             const std::u16string& note) override;

    WorkCommand readWorkCommand(const std::string& bytes) override;

private:
    std::shared_ptr<kvinterfaces::IAuthenticationService> authenticationService;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
};
} // namespace kvservice
