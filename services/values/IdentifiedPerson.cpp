#include "services/values/IdentifiedPerson.h"

#include "services/values/PersonCopy.h"

namespace kvinterfaces
{
IdentifiedPerson::IdentifiedPerson(const std::string& bannerBytes, const QualifiedPerson& qualifiedPerson)
    : banner(bannerBytes), person(copyPersonByKind(qualifiedPerson))
{
}
} // namespace kvinterfaces
