#pragma once

#include <string>

/** Whose seal a sealed document bears. */
namespace sealedby
{
/**
    True when the document's seal ("Snd%SenderSeal") names as its signatory the holder of that banner text;
    false for another person's seal, no seal, or a text that is not a readable document.
*/
bool holder(const std::string& documentText, const std::u16string& holderBannerText);
} // namespace sealedby
