/*
 * Builds and reads the 100-byte plain value that a signature or seal signs. The constructor joins
 * four 20-byte parts and appends a zero fifth; read takes any recovered value of exactly that
 * length; toValueItem wraps the bytes as the raw "Value" item.
 */
#include "services/signer/SignatureValueBlock.h"

#include "model/base/keException.h"
#include "services/signer/SignerMessages.h"

namespace kvservice
{
SignatureValueBlock::SignatureValueBlock(const std::string& first, const std::string& second, const std::string& third,
                                         const std::string& fourth)
{
    bytes.reserve(length);
    for (const std::string* part : { &first, &second, &third, &fourth })
    {
        // Every part is checked before it is appended, because one 19-byte digest would shift the
        // rest, and part(1) would then pick up a byte of the third.
        if (part->size() != partLength)
            throw kvdoc::keSystemError(307, signermessages::hashFailure, "RIPEMD160", signermessages::hashFailureOffset,
                                       "Value", "a digest is not 20 bytes long");
        bytes += *part;
    }
    bytes += zeroPart();
}

std::optional<SignatureValueBlock> SignatureValueBlock::read(const std::string& recovered)
{
    if (recovered.size() != length)
        return std::nullopt;
    SignatureValueBlock block;
    block.bytes = recovered;
    return block;
}

std::unique_ptr<kvdoc::BinaryItem> SignatureValueBlock::toValueItem() const
{
    return std::make_unique<kvdoc::BinaryItem>("Value", bytes, kvdoc::ByteRepresentation_Raw);
}
} // namespace kvservice
