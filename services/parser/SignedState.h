#pragma once

#include "model/base/GeoDateTime.h"

namespace kvdoc
{
class CompositeItem;
}

namespace kvinterfaces
{
class Signatory;
}

namespace kvservice
{
/**
    What a signed signatory is, the one rule for the parser's records, the rows, the refresh, the portal copy's
    gate and the signature check: a signature that bears a signing date, and one that is not null. Anything else
    is an invitation (one that carries what only a signature holds is a malformed one, which the check refuses).
*/
bool isSigned(const kvutils::GeoDateTime& dateSigned);

/** The rule on a "Doc%Signature" item: its "DateSigned". */
bool isSigned(const kvdoc::CompositeItem& signature);

/** The rule on a parsed record: the date the parser read from that same item. */
bool isSigned(const kvinterfaces::Signatory& signatory);
} // namespace kvservice
