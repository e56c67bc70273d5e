#pragma once

#include "model/items/CompositeItem.h"

#include <string>

namespace kvdoc
{
/**
    An address classified by its whole text: "EMail" (text), "Phone"
    (text), "Banner" (the 16 bytes of a 39-character banner text, kept in
    hexadecimal) or "Other" (text), exactly one child.
*/
class CommunicationAddress : public CompositeItem
{
public:
    explicit CommunicationAddress(const std::u16string& address);

    /** The tag of the child that an address text gets: "EMail", "Phone", "Banner" or "Other". */
    static std::string classify(const std::u16string& address);
};
} // namespace kvdoc
