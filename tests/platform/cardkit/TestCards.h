#pragma once

#include "platform/cardkit/CardImage.h"
#include "platform/cardkit/RsaKey.h"

#include <string>

namespace kvcardkit::testing
{
/**
    The card the kit tests use: DF 00BE with a 20-byte EF 00C1 and a 600-byte
    EF 1D00 (more than two READ BINARY chunks), DF 00BA, DF 01D3, DF 01DF with
    the public-key object, an empty DF 0E00, key 1, one enrolled template,
    three tries, and production data 00 01 .. 29.
*/
struct TestCards
{
    static const RsaKey& key();
    static CardImage standard();
    static const std::string& enrolledTemplate();
    static std::string cardRecord() { return "CV=1.0\nPX=FEA0:0000\n"; }
    static std::string holderRecord();
    static std::string productionData();
    /** A card that speaks T=1 only. */
    static CardImage speakingT1(CardImage image);
};
} // namespace kvcardkit::testing
