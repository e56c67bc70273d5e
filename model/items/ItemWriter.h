#pragma once

#include "model/items/Item.h"

#include <cstddef>
#include <functional>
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

/**
    Where write, appending to an empty string, puts the raw value whose bytes
    are at value (a value an item of what it writes holds or views), or npos
    when it puts none there. write is stopped at that value, so its bytes are
    never read: a caller can learn where a large value will go before it has
    made it. The writer puts a raw value whose bytes already lie past the
    end of its output, within the output's capacity, without copying them
    from elsewhere (see appendSerializedItem): made there, it is written once.
*/
std::size_t offsetOfValueWritten(const char* value, const std::function<void(std::string&)>& write);

/** Appends what the item byte format puts before an item's length: '{' tag marker value-type representation ' '. */
void appendItemHead(std::string& out, const Item& item);
} // namespace kvdoc
