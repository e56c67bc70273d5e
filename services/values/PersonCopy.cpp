#include "services/values/PersonCopy.h"

#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"

namespace kvinterfaces
{
std::shared_ptr<QualifiedPerson> copyPersonByKind(const QualifiedPerson& person)
{
    // The flags decide; the casts only guard against a flag on a foreign kind.
    if (person.isMoral())
    {
        if (const auto* moral = dynamic_cast<const MoralPerson*>(&person))
            return std::make_shared<MoralPerson>(*moral);
        return nullptr;
    }
    if (person.isNatural())
    {
        if (const auto* natural = dynamic_cast<const NaturalPerson*>(&person))
            return std::make_shared<NaturalPerson>(*natural);
    }
    return nullptr;
}
} // namespace kvinterfaces
