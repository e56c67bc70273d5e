/*
 * Checks a signature or the sender's seal against the certificate it carries.
 * checkSignerWithOwnCertificate builds an RSA cipher from the "Certificate" item and requires the
 * certificate owner's user id to equal the signer banner's. checkSignedValue then decrypts "Value"
 * with that cipher, reads it as a SignatureValueBlock, and compares part 0 with the digest of the
 * signer's own items and part 1 with the document link. A status code and message go back to the
 * caller, along with the block, so the caller can compare further parts. Helpers tell invitations
 * from signatures and pick the banner a signature names.
 */
#include "services/signer/SignatureValueCheck.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/parser/SignedState.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerWorkingTree.h"

#include <stdexcept>

namespace kvservice
{
namespace
{
/** A cipher failure while decrypting an item: the model reports it as a breach or as a failed algorithm. */
bool isDecryptionFailure(const kvdoc::keException& failure)
{
    // A breach counts as a decryption failure whatever its code. A system error counts only with a
    // code from 303 to 306.
    if (dynamic_cast<const kvdoc::keSecurityBreach*>(&failure) != nullptr)
        return true;
    const int code = failure.getCode();
    return dynamic_cast<const kvdoc::keSystemError*>(&failure) != nullptr && code >= 303 && code <= 306;
}

/**
    True when the certificate's owner names the signer: the user id that
    the owner (a normalised user id or a banner text) carries equals the
    one of the signer's banner text.
*/
bool ownerNamesSigner(const std::u16string& owner, const std::u16string& signerBannerText)
{
    try
    {
        // An out_of_range thrown while parsing either text means no match, not a failure of the
        // whole check.
        const std::uint64_t ownerId = kvutils::parseUserId(kvutils::toUtf8(owner));
        // A zero id never matches, so two texts that both parse to zero do not name each other.
        return ownerId != 0 && ownerId == kvutils::parseUserId(kvutils::toUtf8(signerBannerText));
    }
    catch (const std::out_of_range&)
    {
        return false;
    }
}
} // namespace

bool digestMatches(const std::string& computed, const std::string& expected)
{
    return computed.size() == expected.size() && computed == expected;
}

bool decryptedInPlace(kvdoc::CompositeItem& parent, kvinterfaces::EncryptionAlgorithm& cipher, const char* childTag)
{
    try
    {
        // Only cipher failures become false here; any other keException is rethrown to the caller.
        parent.decryptChild(cipher, childTag);
        return true;
    }
    catch (const kvdoc::keException& failure)
    {
        if (!isDecryptionFailure(failure))
            throw;
        return false;
    }
}

std::initializer_list<const char*> signatureOwnTags()
{
    // The static list's backing array lives as long as the list, so the copies returned by value
    // stay valid. These tags decide the digest that part 0 is compared with.
    static const std::initializer_list<const char*> tags = { "VersionTag", "DateSigned",  "Signatory", "SignedBy",
                                                             "ExOfficio",  "SigningCell", "Protocol" };
    return tags;
}

std::initializer_list<const char*> sealOwnTags()
{
    static const std::initializer_list<const char*> tags = { "VersionTag", "DateSealed", "Signatory", "SignedBy",
                                                             "Protocol" };
    return tags;
}

namespace
{
SignatureValueCheck checkSignedValue(kvdoc::CompositeItem& signer, std::initializer_list<const char*> ownTags,
                                     const char* itemName, kvinterfaces::EncryptionAlgorithm& signerKey,
                                     const std::string& documentLink, std::optional<SignatureValueBlock>& value)
{
    // The recovered bytes are read from the same "Value" child right after decryption, so a failed
    // decryption has to return before that read.
    if (!decryptedInPlace(signer, signerKey, "Value"))
        return SignatureValueCheck::undecryptable;
    // value is filled whenever the length is right, even if a later step fails. For example, a
    // block whose own digest differs is still handed to the caller.
    value = SignatureValueBlock::read(signer.getBinary("Value"));
    if (!value)
        return SignatureValueCheck::wrongLength;
    // The first part that differs decides the result; later parts are not compared.
    if (!digestMatches(digestOfChildren(signer, ownTags, itemName), value->part(0)))
        return SignatureValueCheck::ownDigestDiffers;
    if (!digestMatches(documentLink, value->part(1)))
        return SignatureValueCheck::documentLinkDiffers;
    return SignatureValueCheck::verified;
}

/** What a failed check of the signed value tells; empty for a verified value. */
std::u16string valueCheckFault(SignatureValueCheck check)
{
    switch (check)
    {
    case SignatureValueCheck::undecryptable:
        return u"failed to decrypt signature with signatory's public key";
    case SignatureValueCheck::wrongLength:
        return u"signature value does not have expected length";
    case SignatureValueCheck::ownDigestDiffers:
        return u"signature data hash verification failed";
    case SignatureValueCheck::documentLinkDiffers:
        return u"document link in signature does not match with recalculated value";
    case SignatureValueCheck::verified:
        break;
    }
    return {};
}

int checkSignerWithOwnCertificate(kvdoc::CompositeItem& signer, std::initializer_list<const char*> ownTags,
                                  const char* itemName, const std::u16string& signerBannerText,
                                  const std::string& documentLink, std::optional<SignatureValueBlock>& value,
                                  std::u16string& message)
{
    const std::string certificate = signer.getBinary("Certificate");
    std::optional<kvdoc::RSAPub_Encryption> signerCipher;
    // With an empty certificate there is no cipher. The same status then covers a missing
    // certificate and one without an owner id.
    if (!certificate.empty())
        signerCipher.emplace(certificate);
    if (!signerCipher || signerCipher->getOwnerUID().empty())
    {
        message = u"The owner ID (CN field) or its certificate is empty";
        return statusNoCertificate;
    }
    // The owner is bound to the banner before anything is decrypted, so a foreign certificate
    // never decrypts "Value".
    if (!ownerNamesSigner(signerCipher->getOwnerUID(), signerBannerText))
    {
        message = u"the unique user ID within certificate (CN field) and SignedBy Item (or Signatory Item) do not "
                  u"match";
        return statusForeignCertificate;
    }
    const std::u16string fault =
        valueCheckFault(checkSignedValue(signer, ownTags, itemName, *signerCipher, documentLink, value));
    // Verified only when valueCheckFault gives no text, which happens only for
    // SignatureValueCheck::verified.
    if (fault.empty())
        return statusVerified;
    message = fault;
    return statusCheckFailed;
}
} // namespace

SignatureValueCheck checkSignatureValue(kvdoc::CompositeItem& signature, kvinterfaces::EncryptionAlgorithm& signerKey,
                                        const std::string& documentLink, std::optional<SignatureValueBlock>& value)
{
    return checkSignedValue(signature, signatureOwnTags(), "Doc%Signature", signerKey, documentLink, value);
}

bool isInvitation(const kvdoc::CompositeItem& signature)
{
    // An unsigned signature is taken as an invitation even when its SignatureType is not 1. The
    // checker then asks malformedInvitationFault about it.
    return enumerationValue(signature.getText("SignatureType")) == 1 || !isSigned(signature);
}

std::u16string malformedInvitationFault(const kvdoc::CompositeItem& signature)
{
    // Any one of these items makes an invitation malformed; an empty text means it is well formed.
    if (signature.contains("DateSigned") || signature.contains("Value") || signature.contains("Consent") ||
        signature.contains("SignedBy"))
        return u"an invitation to sign cannot contain DateSigned, Value, Consent, or SignedBy Items";
    return {};
}

std::string signerBannerOf(const kvdoc::CompositeItem& signature)
{
    // Signatory is required. If a SignedBy child is present but is not a composite, the
    // Signatory's banner is used.
    const kvdoc::CompositeItem* person = &signature.getChildAs<kvdoc::CompositeItem>("Signatory");
    if (signature.contains("SignedBy"))
    {
        if (const auto* signedBy = dynamic_cast<const kvdoc::CompositeItem*>(&signature.findChild("SignedBy")))
            person = signedBy;
    }
    return person->getBinary("Banner");
}

int checkWithOwnCertificate(kvdoc::CompositeItem& signature, const std::u16string& signerBannerText,
                            const std::string& documentLink, std::optional<SignatureValueBlock>& value,
                            std::u16string& message)
{
    // The signature and seal checks differ only in their own tags and the item name that their
    // digest is taken under.
    return checkSignerWithOwnCertificate(signature, signatureOwnTags(), "Doc%Signature", signerBannerText, documentLink,
                                         value, message);
}

int checkSealWithOwnCertificate(kvdoc::CompositeItem& seal, const std::u16string& sealerBannerText,
                                const std::string& documentLink, std::optional<SignatureValueBlock>& value,
                                std::u16string& message)
{
    return checkSignerWithOwnCertificate(seal, sealOwnTags(), "Snd%SenderSeal", sealerBannerText, documentLink, value,
                                         message);
}
} // namespace kvservice
