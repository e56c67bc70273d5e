#include "services/values/DirectoryEntry.h"

#include "services/values/NaturalPerson.h"

namespace kvinterfaces
{
void DirectoryEntry::toNaturalPerson(NaturalPerson& person) const
{
    person = NaturalPerson(surname);
    person.setCivility(civility);
    person.setFirstName(firstName);
    person.setSuffix(suffix);
    person.setAlias(alias);
    person.setFunction(function);
    person.setFunctionFor(functionFor);
    person.setDivision(division);
    person.setBanner(banner);
}
} // namespace kvinterfaces
