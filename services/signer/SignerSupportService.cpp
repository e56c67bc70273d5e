#include "services/signer/SignerSupportService.h"

#include "model/base/ByteCodecs.h"
#include "model/base/LargeBuffer.h"
#include "model/persons/PartyText.h"
#include "model/persons/RegisteredPerson.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/SecureRandom.h"
#include "services/comms/CommsManager.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerTranslation.h"
#include "services/signer/SignerWorkingTree.h"

#include <utility>

namespace kvservice
{
namespace
{
constexpr int preSubmissionIdBytes = 16;

std::string newPreSubmissionId()
{
    unsigned char bytes[preSubmissionIdBytes];
    kvutils::secureRandomFill(bytes, preSubmissionIdBytes);
    return kvutils::hexEncode(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}
} // namespace

SignerSupportService::SignerSupportService(std::shared_ptr<kvinterfaces::IAuthenticationService> authentication,
                                           std::shared_ptr<kvcomm::CommsManager> comms)
    : authenticationService(std::move(authentication)), commsManager(std::move(comms))
{
}

SignerSupportService::~SignerSupportService() = default;

std::string SignerSupportService::createDocument(const std::string& content, std::string& preSubmissionId,
                                                 bool inviteEditor, const std::u16string& editorRole,
                                                 const std::u16string& subject, const std::u16string& documentType,
                                                 const std::u16string& reference, const std::u16string& note)
{
    if (preSubmissionId.empty())
        preSubmissionId = newPreSubmissionId();

    // One document-sized buffer: the cipher writes the content's cipher text straight into the stored form, at its
    // place there, on this thread. Its memory is the block kept from the last large operation when that fits.
    std::string storedForm;
    kvdoc::reserveLargeBuffer(
        storedForm, storedFormBound(content.size(), { subject.size(), documentType.size(), reference.size(),
                                                      note.size(), editorRole.size(), preSubmissionId.size() }));
    const kvdoc::RegisteredPerson creator("RegisteredPerson", authenticationService->getCurrentPerson(0));
    const std::u16string creatorName = kvdoc::getFormattedPerson(creator, 2);

    KeptDigest digest;
    kvdoc::AES_Encryption contentCipher;
    const std::shared_ptr<kvdoc::RSAPub_Encryption> holderCipher = authenticationService->getPublicKeyPem();
    const std::shared_ptr<kvdoc::RSAPub_Encryption> groupCipher = authenticationService->getPublicKeyEncryption(0);

    const std::u16string context = translateSignerText("Editor:") + creatorName;
    kvdoc::Tarnil document(content, subject, digest, contentCipher, *holderCipher, *groupCipher, documentType,
                           reference, note, preSubmissionId, context, &storedForm);

    if (inviteEditor)
    {
        std::u16string role = editorRole.empty() ? std::u16string(u"Principal") : editorRole;
        // The document took this very digest of its content for the token key.
        const std::string documentLink = digest.lastResult().empty() ? documentLinkOf(document) : digest.lastResult();
        std::string cellReference;
        document.inviteSignatory(cloneComposite(creator), documentLink, contentCipher, *holderCipher, cellReference,
                                 role, context, std::u16string());
    }
    document.serialize(storedForm);
    return storedForm;
}
} // namespace kvservice
