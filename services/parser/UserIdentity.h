#pragma once

#include <string>

namespace kvservice
{
/**
    Whether two user ids name one holder: a card's user id may stand behind
    a "XXXX:XXXX~" prefix and a document may name the holder by banner
    text, so the 40-bit user ids are compared. Texts that carry no user id
    compare as they are; an empty text names nobody.
*/
bool isSameUser(const std::u16string& userId, const std::u16string& otherUserId);
} // namespace kvservice
