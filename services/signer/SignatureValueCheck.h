#pragma once

#include "model/items/CompositeItem.h"
#include "services/signer/SignatureValueBlock.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace kvservice
{
/** How a signature's signed value compares with the signature itself and the document it belongs to. */
enum class SignatureValueCheck
{
    verified,
    undecryptable,
    wrongLength,
    ownDigestDiffers,
    documentLinkDiffers
};

/** A recomputed digest equals the one a signed value holds. */
bool digestMatches(const std::string& computed, const std::string& expected);

/** True when decrypting the child with the cipher succeeded; a cipher failure answers false, anything else throws. */
bool decryptedInPlace(kvdoc::CompositeItem& parent, kvinterfaces::EncryptionAlgorithm& cipher, const char* childTag);

/**
    Recovers the signature's "Value" in place with the signer's public key
    and compares its first two parts with the digest of the signature's own
    items and with the document link; value receives the recovered block.
*/
SignatureValueCheck checkSignatureValue(kvdoc::CompositeItem& signature, kvinterfaces::EncryptionAlgorithm& signerKey,
                                        const std::string& documentLink, std::optional<SignatureValueBlock>& value);

/** The items whose digest a signature's value holds first, in digest order. */
std::initializer_list<const char*> signatureOwnTags();

/** The items whose digest the sender's seal's value holds first, in digest order. */
std::initializer_list<const char*> sealOwnTags();

/** The verification statuses of a listed signature. */
enum VerificationStatus
{
    statusUnchecked = 0,
    statusInvitation = 2,
    statusVerified = 3,
    statusMalformedInvitation = 4,
    statusForeignCertificate = 5,
    statusNoCertificate = 6,
    statusCheckFailed = 8
};

/** An invitation to sign: its type starts with 1, or it is not signed (kvservice::isSigned). */
bool isInvitation(const kvdoc::CompositeItem& signature);

/** An invitation that carries what only a signature holds: its fault, else empty. */
std::u16string malformedInvitationFault(const kvdoc::CompositeItem& signature);

/** The banner of whoever signed: "SignedBy"'s when the signature has one, else "Signatory"'s. */
std::string signerBannerOf(const kvdoc::CompositeItem& signature);

/**
    The check of a signed signature with the certificate it carries: the
    certificate names the signer (signerBannerText), its key recovers
    "Value" (decrypted in place), and the value holds the digest of the
    signature's own items and the document link. statusVerified, or the
    failure's status with its message; value receives the recovered block.
*/
int checkWithOwnCertificate(kvdoc::CompositeItem& signature, const std::u16string& signerBannerText,
                            const std::string& documentLink, std::optional<SignatureValueBlock>& value,
                            std::u16string& message);

/** The same check of the sender's seal, whose value holds the digest of the seal's own items first. */
int checkSealWithOwnCertificate(kvdoc::CompositeItem& seal, const std::u16string& sealerBannerText,
                                const std::string& documentLink, std::optional<SignatureValueBlock>& value,
                                std::u16string& message);
} // namespace kvservice
