#pragma once

#include "services/values/QualifiedPerson.h"

#include <memory>
#include <string>

namespace kvinterfaces
{
/**
    The card holder: the 16 banner bytes and the person, held as a copy of
    its own kind (moral or natural), or no person when the given one was
    neither. Copies share the person.
*/
class IdentifiedPerson
{
public:
    IdentifiedPerson(const std::string& banner, const QualifiedPerson& person);

    std::string getBanner() const { return banner; }
    std::shared_ptr<QualifiedPerson> getPerson() const { return person; }

    void setBanner(const std::string& value) { banner = value; }
    void setPerson(const std::shared_ptr<QualifiedPerson>& value) { person = value; }

private:
    std::string banner;
    std::shared_ptr<QualifiedPerson> person;
};
} // namespace kvinterfaces
