#include "services/values/QualifiedPerson.h"

namespace kvinterfaces
{
QualifiedPerson::~QualifiedPerson() = default;

std::u16string QualifiedPerson::getDisplayName() const
{
    return u"ANONYMOUS";
}
} // namespace kvinterfaces
