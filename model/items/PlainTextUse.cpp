/*
 * Counts live guards per thread; active reports whether the calling thread holds any.
 */
#include "model/items/PlainTextUse.h"

namespace kvdoc
{
namespace
{
thread_local int openUses = 0;
} // namespace

PlainTextUse::PlainTextUse()
{
    ++openUses;
}

PlainTextUse::~PlainTextUse()
{
    --openUses;
}

bool PlainTextUse::active()
{
    return openUses > 0;
}
} // namespace kvdoc
