/*
 * Wraps the kit's SELECT as a bool; the reported size is written only on success, so a failed
 * select leaves the caller's value untouched.
 */
#include "security/card/CardFiles.h"

namespace kvcard
{
bool selectCardFile(da3ZaroCard card, std::uint16_t fileId, std::uint32_t* size)
{
    std::uint32_t reported = 0;
    const bool selected = da3Zaro_SelectFile(card, fileId, &reported) == DA3ZARO_OK;
    if (selected && size != nullptr)
        *size = reported;
    return selected;
}
} // namespace kvcard
