/*
 * Turns a world person into the value object the services take: type 1 becomes a moral person, and
 * any other type becomes a natural person. Every text field is converted from UTF-8 to the UTF-16
 * that the values hold. A moral person takes the surname as its name and the suffix as its
 * judicial form, plus function and forWhom. A natural person takes its remaining fields one for
 * one.
 */
#include "tools/portal/services/ServicePersons.h"

#include "model/base/Utf8Codec.h"
#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"

namespace kvportal
{
std::unique_ptr<kvinterfaces::QualifiedPerson> personValueOf(const WorldPerson& person)
{
    if (person.type == 1)
    {
        auto moral = std::make_unique<kvinterfaces::MoralPerson>(kvutils::fromUtf8(person.surname));
        moral->setJudicialForm(kvutils::fromUtf8(person.suffix));
        moral->setFunction(kvutils::fromUtf8(person.function));
        moral->setFunctionFor(kvutils::fromUtf8(person.forWhom));
        return moral;
    }
    auto natural = std::make_unique<kvinterfaces::NaturalPerson>(kvutils::fromUtf8(person.surname));
    natural->setCivility(kvutils::fromUtf8(person.civility));
    natural->setFirstName(kvutils::fromUtf8(person.firstName));
    natural->setSuffix(kvutils::fromUtf8(person.suffix));
    natural->setAlias(kvutils::fromUtf8(person.alias));
    natural->setFunction(kvutils::fromUtf8(person.function));
    natural->setFunctionFor(kvutils::fromUtf8(person.forWhom));
    natural->setDivision(kvutils::fromUtf8(person.division));
    return natural;
}
} // namespace kvportal
