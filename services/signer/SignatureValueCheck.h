#pragma once

#include "model/items/CompositeItem.h"
#include "services/signer/SignatureValueBlock.h"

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
} // namespace kvservice
