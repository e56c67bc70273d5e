#pragma once

#include "model/items/BinaryItem.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kvservice
{
/**
    The plain value that a signature or the sender's seal has the card sign:
    five 20-byte parts, 100 bytes. In a signature: the digest of its own
    items, the document link, the digest of the plain content, the digest of
    the consent (or zeros), zeros. In the seal: the digest of its own items,
    the digest of "Doc%Content", of "Snd%ServiceOrder", of the consent
    record, zeros. Anybody recovers it with the signer's public key.
*/
class SignatureValueBlock
{
public:
    static constexpr std::size_t partLength = 20;
    static constexpr std::size_t partCount = 5;
    static constexpr std::size_t length = partLength * partCount;

    /** The block of four 20-byte parts and the zero fifth; keSystemError 307 for a part of another length. */
    SignatureValueBlock(const std::string& first, const std::string& second, const std::string& third,
                        const std::string& fourth);

    /** The block a recovered value holds; none when it is not exactly 100 bytes. */
    static std::optional<SignatureValueBlock> read(const std::string& recovered);

    /** A part by its index, 0 to 4. */
    std::string part(std::size_t index) const { return bytes.substr(index * partLength, partLength); }

    const std::string& value() const { return bytes; }

    /** The binary item "Value" (representation 'B') that the card then signs in place. */
    std::unique_ptr<kvdoc::BinaryItem> toValueItem() const;

    /** Twenty zero bytes: the consent part of a signature without consent. */
    static std::string zeroPart() { return std::string(partLength, '\0'); }

private:
    SignatureValueBlock() = default;

    std::string bytes;
};
} // namespace kvservice
