// Verifying every signature of a document, as deeply as the caller asks.
#include "services/signer/SignerSupportService.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/persons/PartyText.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/signer/HolderTokenKey.h"
#include "services/signer/SignatureValueBlock.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerWorkingTree.h"

#include <optional>
#include <stdexcept>

namespace kvservice
{
namespace
{
// The one step text given to every length check, link check and content-cipher request on the
// caller's token below.
const char* const accessStep = "acquire credit to open the document";

/** What the caller's own token gives at level 2: the content key and the digest of the plain content. */
struct CallerAccess
{
    // Set only at level 2 or 3, and checkSignature reads it only at those levels, so the null key
    // left at levels 0 and 1 is never dereferenced.
    std::unique_ptr<HolderTokenKey> tokenKey;
    // Compared with part 2 of the value block of every signed signature.
    std::string contentDigest;
};

// Copies what is shown of one signature into its record; a phase other than 1 or 2 (for example
// "5", or an empty text, which reads as 0) is recorded as 0.
void fillRecord(kvinterfaces::Signatory& record, const kvdoc::CompositeItem& signature, std::int32_t level)
{
    const auto& signatory = signature.getChildAs<kvdoc::CompositeItem>("Signatory");
    const auto& cell = signature.getChildAs<kvdoc::CompositeItem>("SigningCell");
    record.setUserId(bannerTextOf(signerBannerOf(signature)));
    record.setName(kvdoc::getFormattedPerson(signatory, 3));
    record.setDateSigned(signature.getDateTime("DateSigned"));
    record.setCellReference(fullCellReference(cell));
    record.setRole(cell.getText("Role"));
    const int phase = enumerationValue(signature.getText("Phase"));
    record.setPhase(phase == 1 || phase == 2 ? phase : 0);
    record.setExOfficio(signature.getText("ExOfficio"));
    record.setVerificationLevel(level);
}

/**
    Decrypts the signature's consent in place. Whatever keeps it from
    reading back (the cipher refusing it, or plain bytes that are no item
    of their kind) is one failure of that signature alone.
*/
bool consentDecrypted(kvdoc::CompositeItem& signature, kvinterfaces::EncryptionAlgorithm& contentCipher)
{
    // Only std::exception is caught, so any other throw still ends the whole verification.
    try
    {
        return decryptedInPlace(signature, contentCipher, "Consent");
    }
    catch (const std::exception&)
    {
        return false;
    }
}

/** The status of a signed signature checked at level 1 and up, and the message of a failure. */
int checkSignature(kvdoc::CompositeItem& signature, const kvinterfaces::Signatory& record, std::int32_t level,
                   const std::string& documentLink, const CallerAccess& caller, std::u16string& message)
{
    // Filled by the certificate check, and read below only after that check has returned
    // statusVerified.
    std::optional<SignatureValueBlock> value;
    const int status = checkWithOwnCertificate(signature, record.getUserId(), documentLink, value, message);
    if (status != statusVerified)
        return status;
    // Levels 2 and 3 also tie the signature to this document's plain content, through the digest
    // taken once before the loop.
    if (level == 2 || level == 3)
    {
        if (!digestMatches(caller.contentDigest, value->part(2)))
        {
            message = u"content hash in signature does not match with recalculated value";
            return statusCheckFailed;
        }
        // A signature with no consent passes on its content digest alone.
        if (signature.contains("Consent"))
        {
            // A fresh cipher for each consent: one that failed refuses every later use.
            if (!consentDecrypted(signature, *caller.tokenKey->contentCipher(accessStep)))
            {
                message = u"failed to decrypt consent attached to signature";
                return statusCheckFailed;
            }
            // The decrypted consent's digest must equal part 3 of the value block.
            if (!digestMatches(digestOfChildren(signature, { "Consent" }, "Consent"), value->part(3)))
            {
                message = u"signature consent hash verification failed";
                return statusCheckFailed;
            }
        }
    }
    if (level >= 3)
        throw kvdoc::keSystemError(301, signermessages::missingImplementation, "V1.0", "SignerSupportService",
                                   "verifyAllSignatures", "...level3_online and up");
    return statusVerified;
}
} // namespace

std::int32_t
SignerSupportService::verifyAllSignatures(const std::string& document, std::int32_t level,
                                          std::vector<std::shared_ptr<kvinterfaces::Signatory>>& signatories)
{
    // Records are appended as each signature is read, so a throw partway through leaves the
    // records already read in the list.
    signatories.clear();
    // The body may be decrypted in this tree below: it is never serialized.
    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTree(document);
    const std::vector<kvdoc::CompositeItem*> signatures = compositeChildren(*tree, "Doc%Signature");
    // A document with no signatures gives 0 before any token is sought, even at level 2 or 3.
    if (signatures.empty())
        return 0;

    std::string documentLink;
    CallerAccess caller;
    if (level == 2 || level == 3)
    {
        const kvinterfaces::KavroUser user = authenticationService->getCurrentUser();
        // Levels 2 and 3 need the caller's own token: without one, the call throws instead of
        // reporting a status.
        kvdoc::CompositeItem* token = findHolderToken(*tree, user.getUserId());
        if (token == nullptr)
            throw kvdoc::keInvalidOperation(5, signermessages::notAllowed, "signature verification at level 2 or 3",
                                            "current user is not owner of this document");
        // The token key is opened with the card's cipher and checked for length before any content
        // cipher is taken from it.
        caller.tokenKey = std::make_unique<HolderTokenKey>(*token, *authenticationService->getCardEncryption());
        caller.tokenKey->requireLength(accessStep);
        auto* mainPart = tree->getSingle<kvdoc::CompositeItem>("/Doc%Content/MainPart");
        const auto requireLink = [&](const std::string& link) { caller.tokenKey->requireExactFor(link, accessStep); };
        // A binary encrypted body is digested while decrypted piece by piece;
        // documentLinkAlongside also receives the link check.
        if (const kvdoc::EncryptedItem* body = encryptedBinaryChild(*mainPart, "Body"))
        {
            // The plain content is only digested: it is decrypted piece by piece, never held.
            documentLink = documentLinkAlongside(
                *tree,
                [&] {
                    caller.contentDigest =
                        digestOfDecrypted(*body, *caller.tokenKey->contentCipher(accessStep), "main document body");
                },
                requireLink);
        }
        else
        {
            // Any other body is decrypted in place, after its link has passed requireExactFor, and
            // its digest is taken from the Body child.
            documentLink = documentLinkOf(*tree);
            requireLink(documentLink);
            mainPart->decryptChild(*caller.tokenKey->contentCipher(accessStep), "Body");
            caller.contentDigest = digestOfChildren(*mainPart, { "Body" }, "main document body");
        }
    }
    else
    {
        // Levels 0 and 1 read only the link, which each certificate check receives.
        documentLink = documentLinkOf(*tree);
    }

    std::int32_t soundCount = 0;
    for (kvdoc::CompositeItem* signature : signatures)
    {
        // A signature missing either child is reported as a corrupted document and ends the whole
        // call, not only that record.
        if (!signature->contains("Signatory") || !signature->contains("SigningCell"))
            throw kvdoc::keCorruptedDocument(112, signermessages::missingItem, "Signatory|SigningCell", "Doc%Signature",
                                             static_cast<unsigned>(soundCount));
        auto record = std::make_shared<kvinterfaces::Signatory>();
        fillRecord(*record, *signature, level);

        int status = statusUnchecked;
        std::u16string message;
        // Invitations are never checked cryptographically; at any level they are only tested for
        // being well formed.
        if (isInvitation(*signature))
        {
            message = malformedInvitationFault(*signature);
            status = message.empty() ? statusInvitation : statusMalformedInvitation;
        }
        else if (level >= 1)
        {
            // At level 0 a signed signature keeps statusUnchecked and gets no message.
            status = checkSignature(*signature, *record, level, documentLink, caller, message);
        }

        record->setVerificationStatus(status);
        // A record counts as sound exactly when it has no message: for example three signatures at
        // level 0, one of them a malformed invitation, give 2.
        if (!message.empty())
            record->setVerificationMessage(message);
        else
            ++soundCount;
        signatories.push_back(record);
    }
    return soundCount;
}
} // namespace kvservice
