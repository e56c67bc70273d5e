#pragma once

#include "tools/portal/World.h"

#include <string>

namespace kvportal
{
/**
    The directory as the directory route answers it: a comment line,
    then for each person in world order consecutive "N.KEY=value" lines
    (N from 1), keys in the order TYPE, CIVILITY, FIRST_NAME, SURNAME,
    SUFFIX, ALIAS, BANNER, ADDRESS1, FUNCTION, DIVISION, FOR, PUB_KEY_CERT,
    empty values left out. Values lose line breaks and surrounding blanks;
    the certificate is one line of base64.
*/
std::string directoryText(const World& world);
} // namespace kvportal
