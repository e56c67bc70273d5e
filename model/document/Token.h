#pragma once

#include "model/items/CompositeItem.h"

#include <memory>
#include <string>

namespace kvdoc
{
/**
    An item that one owner holds: a version tag (with the sequence when it
    is not 0), "Owner" (the owner's user id, normalised), "Text" and
    "Context" when not empty, and "Key" when a key item is given. The
    readers' key tokens and the local note are tokens.
*/
class Token : public CompositeItem
{
public:
    /** The key, when given, is taken over and retagged "Key". */
    Token(const std::string& tag, const std::u16string& text, const std::u16string& context,
          const std::u16string& owner, std::unique_ptr<Item> key, int sequence);
};
} // namespace kvdoc
