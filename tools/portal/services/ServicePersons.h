#pragma once

#include "services/values/QualifiedPerson.h"
#include "tools/portal/World.h"

#include <memory>

namespace kvportal
{
/** The value object of a world person (natural or moral, with its position), as the program's services take it. */
std::unique_ptr<kvinterfaces::QualifiedPerson> personValueOf(const WorldPerson& person);
} // namespace kvportal
