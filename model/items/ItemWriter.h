#pragma once

#include "model/items/Item.h"

#include <string>

namespace kvdoc
{
/**
    Writes one item in the item byte format:
    '{' tag marker value-type representation ' ' length ' ' encoded-value '}'
    with nothing else; the schema (or null) is handed to getValueBytes, so
    composites order and check their children at every depth. Raises
    keSystemError 301 for an unknown byte representation, keSecurityBreach
    605 for decrypted plain text, and passes on the value's failures.
*/
std::string binarySerializerOut(const Item& item, const DocumentSchema* schema);

/** Appends the item in the item byte format to out; what binarySerializerOut returns. */
void appendSerializedItem(std::string& out, const Item& item, const DocumentSchema* schema);

/** Appends what the item byte format puts before an item's length: '{' tag marker value-type representation ' '. */
void appendItemHead(std::string& out, const Item& item);
} // namespace kvdoc
