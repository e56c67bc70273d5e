#include "model/base/Enumerations.h"

namespace kvdoc
{
namespace
{
int leadingDigit(const std::u16string& text)
{
    return text.empty() ? 0 : int(text.front()) - int(u'0');
}
} // namespace

std::u16string involvementText(int value)
{
    return involvementNames[value];
}

std::u16string partyRoleText(int value)
{
    return partyRoleNames[value];
}

std::u16string signatureTypeText(int value)
{
    return signatureTypeNames[value];
}

std::u16string documentActionText(int value)
{
    return documentActionNames[value];
}

std::u16string workModeText(int value)
{
    return workModeNames[value];
}

int parseInvolvement(const std::u16string& text)
{
    return leadingDigit(text);
}

int parsePartyRole(const std::u16string& text)
{
    return leadingDigit(text);
}

int parseSignatureType(const std::u16string& text)
{
    return leadingDigit(text);
}

int parseDocumentStatus(const std::u16string& text)
{
    return leadingDigit(text);
}

int parseAddresseeStatus(const std::u16string& text)
{
    return leadingDigit(text);
}

int parseDocumentAction(const std::u16string& text)
{
    return leadingDigit(text);
}

int parseWorkMode(const std::u16string& text)
{
    return leadingDigit(text);
}
} // namespace kvdoc
