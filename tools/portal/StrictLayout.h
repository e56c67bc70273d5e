#pragma once

#include "tools/portal/PortalReply.h"
#include "tools/portal/Route.h"

#include <string>

namespace kvportal
{
/**
    Strict mode's layout of a successful reply, in a form the program must
    read as well as the compact one: items (token, signature, transmission,
    trailer, whole copy) with a CR LF and '|' between them and a CR LF after
    the last; text (listings, summary, directory) with CR LF line ends.
    Replies that must come back byte for byte (accept and refuse echoes,
    the archive answer) and every other reply stay as they are.
*/
void layOutStrictly(Route route, PortalReply& reply);

/** The path as the request line carries it, before any percent-decoding ("?" and what follows dropped). */
std::string rawPathOf(const std::string& target);
} // namespace kvportal
