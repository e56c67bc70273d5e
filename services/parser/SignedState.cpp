#include "services/parser/SignedState.h"

#include "model/items/CompositeItem.h"
#include "services/values/Signatory.h"

namespace kvservice
{
bool isSigned(const kvutils::GeoDateTime& dateSigned)
{
    return !dateSigned.isNull();
}

bool isSigned(const kvdoc::CompositeItem& signature)
{
    // An absent date reads as the null date.
    return isSigned(signature.getDateTime("DateSigned"));
}

bool isSigned(const kvinterfaces::Signatory& signatory)
{
    return isSigned(signatory.getDateSigned());
}
} // namespace kvservice
