/*
 * Builds the fixed card image that the kit tests share. Static helpers produce deterministic byte
 * patterns and one RSA key, and standard() places them into a CardImage as files, a key, a
 * fingerprint template, try counters and production data. The key and the template are made once
 * per process, so every standard card carries the same ones. speakingT1 takes a finished image and
 * replaces only its answer to reset.
 */
#include "TestCards.h"

#include "platform/cardkit/HexText.h"

namespace kvcardkit::testing
{
const RsaKey& TestCards::key()
{
    // The key is generated on the first call and reused afterwards, so every card and every
    // signature check in the process sees the same 1024-bit key.
    static const RsaKey made = RsaKey::generate(1024);
    return made;
}

const std::string& TestCards::enrolledTemplate()
{
    static const std::string bytes = []
    {
        std::string pattern;
        for (int index = 0; index < 60; ++index)
            pattern += static_cast<char>(0x10 + index);
        return pattern;
    }();
    return bytes;
}

std::string TestCards::holderRecord()
{
    std::string bytes;
    // Counting modulo 251 makes the pattern repeat every 251 bytes: index 250 holds 250, index 251
    // holds 0, and the last index, 599, holds 97.
    for (int index = 0; index < 600; ++index)
        bytes += static_cast<char>(index % 251);
    return bytes;
}

std::string TestCards::productionData()
{
    std::string bytes;
    for (int index = 0; index < 42; ++index)
        bytes += static_cast<char>(index);
    return bytes;
}

CardImage TestCards::standard()
{
    CardImage image;
    image.putFile({ 0x00BE }, 0x00C1, cardRecord());
    image.putFile({ 0x00BE }, 0x1D00, holderRecord());
    image.putFile({ 0x00BA }, 0x0B00, std::string(20, '\x30'));
    image.putFile({ 0x01D3 }, 0xFF01, std::string("B\0o\0b\0", 6));
    // The public exponent is padded on the left with zero bytes to three bytes, so a one-byte
    // exponent gets two zero bytes in front of it.
    image.putFile({ 0x01DF }, 0x0001,
                  std::string("\x7F\x49\x81\x88\x81\x81\x80", 7) + key().modulus() + std::string("\x82\x03", 2) +
                      std::string(3 - key().publicExponent().size(), '\0') + key().publicExponent());
    image.ensureDirectory({ 0x0E00 });
    image.keys.push_back(CardKey { 1, key().privatePem() });
    image.fingerTemplates.push_back(enrolledTemplate());
    image.tryLimit = 3;
    image.tryCounter = 3;
    image.productionLifeCycleData = productionData();
    return image;
}

CardImage TestCards::speakingT1(CardImage image)
{
    fromHexText("3B 8A 81 31 FE 45 80 31 80 65 B0 85 05 00 11 12 E6", image.answerToReset);
    return image;
}
} // namespace kvcardkit::testing
