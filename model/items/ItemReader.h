#pragma once

#include "model/items/Item.h"

#include <istream>
#include <memory>

namespace kvdoc
{
/**
    Reads one item in the item byte format from the stream's position and
    leaves the stream after its '}'. Line breaks, blanks and '|' are skipped
    before an item's '{' and before its '}'. Returns null when the stream
    ends before an item begins.

    Failures (offsets count bytes from the start of the stream):
    keCorruptedDocument 202-207 (a 0xFF byte where an item may begin is 202;
    nesting deeper than maxNestingDepth is 207), keSystemError 301 for an
    unknown byte representation, keInvalidOperation 1 for a bad tag, and
    what the item's setValueBytes or a decoder raises. Values are read in
    bounded chunks, never allocated from an unread length.
*/
std::unique_ptr<Item> indentedSerializerIn(std::istream& stream);

/** The empty plain item of a value-type letter; null for a letter that names no kind. */
std::unique_ptr<Item> createPlainItem(int valueType);

/** The deepest nesting of items that the reader accepts. */
constexpr int maxNestingDepth = 64;
} // namespace kvdoc
