#pragma once

#include <string>

namespace kvservice
{
/**
    The name the directory gives a person: the civility and a blank when
    there is one, the first name and a blank when there is one, then the
    surname, or "anonymous" without one.
*/
std::u16string directoryDisplayName(const std::u16string& civility, const std::u16string& firstName,
                                    const std::u16string& surname);
} // namespace kvservice
