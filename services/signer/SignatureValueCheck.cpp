#include "services/signer/SignatureValueCheck.h"

#include "model/base/keException.h"
#include "services/signer/SignerDigests.h"

namespace kvservice
{
namespace
{
/** A cipher failure while decrypting an item: the model reports it as a breach or as a failed algorithm. */
bool isDecryptionFailure(const kvdoc::keException& failure)
{
    if (dynamic_cast<const kvdoc::keSecurityBreach*>(&failure) != nullptr)
        return true;
    const int code = failure.getCode();
    return dynamic_cast<const kvdoc::keSystemError*>(&failure) != nullptr && code >= 303 && code <= 306;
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

SignatureValueCheck checkSignatureValue(kvdoc::CompositeItem& signature, kvinterfaces::EncryptionAlgorithm& signerKey,
                                        const std::string& documentLink, std::optional<SignatureValueBlock>& value)
{
    if (!decryptedInPlace(signature, signerKey, "Value"))
        return SignatureValueCheck::undecryptable;
    value = SignatureValueBlock::read(signature.getBinary("Value"));
    if (!value)
        return SignatureValueCheck::wrongLength;
    const std::string ownDigest = digestOfChildren(
        signature, { "VersionTag", "DateSigned", "Signatory", "SignedBy", "ExOfficio", "SigningCell", "Protocol" },
        "Doc%Signature");
    if (!digestMatches(ownDigest, value->part(0)))
        return SignatureValueCheck::ownDigestDiffers;
    if (!digestMatches(documentLink, value->part(1)))
        return SignatureValueCheck::documentLinkDiffers;
    return SignatureValueCheck::verified;
}
} // namespace kvservice
