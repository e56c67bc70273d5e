#pragma once

#include "services/values/QualifiedPerson.h"

#include <memory>

namespace kvinterfaces
{
/**
    A new copy of person as the kind its flags name: a MoralPerson when the
    moral flag is set, else a NaturalPerson when the natural flag is set,
    else none (an empty pointer), which callers turn into what they need.
*/
std::shared_ptr<QualifiedPerson> copyPersonByKind(const QualifiedPerson& person);
} // namespace kvinterfaces
