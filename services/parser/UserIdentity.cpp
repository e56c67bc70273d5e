/*
 * Compares two user ids by their parsed numeric id when both carry one, and otherwise by exact
 * text.
 */
#include "services/parser/UserIdentity.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"

#include <cstdint>

namespace kvservice
{
bool isSameUser(const std::u16string& userId, const std::u16string& otherUserId)
{
    if (userId.empty() || otherUserId.empty())
        return false;
    const std::uint64_t value = kvutils::parseUserId(kvutils::toUtf8(userId));
    const std::uint64_t otherValue = kvutils::parseUserId(kvutils::toUtf8(otherUserId));
    // A 0 from parseUserId means no id was found, so plain text equality decides.
    if (value != 0 && otherValue != 0)
        return value == otherValue;
    return userId == otherUserId;
}
} // namespace kvservice
