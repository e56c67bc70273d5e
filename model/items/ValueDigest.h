#pragma once

#include "model/items/CompositeItem.h"

namespace kvinterfaces
{
class HashAlgorithm;
} // namespace kvinterfaces

namespace kvdoc
{
/**
    Feeds the composite's value bytes (its children in the item byte format,
    without a schema) to an open digest in pieces: a large binary value goes
    in as it is held, and no piece is a copy of the whole. The pieces are
    wiped, since they may hold plain text. False when the digest refuses an
    update.
*/
bool digestCompositeValue(const CompositeItem& composite, kvinterfaces::HashAlgorithm& digest);
} // namespace kvdoc
