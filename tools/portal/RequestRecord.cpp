/*
 * Finds a header by a case-insensitive scan of the stored pairs in order, returning the first
 * match or an empty string.
 */
#include "tools/portal/RequestRecord.h"

#include <strings.h>

namespace kvportal
{
std::string RequestRecord::header(const std::string& name) const
{
    for (const auto& entry : headers)
    {
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0)
            return entry.second;
    }
    return std::string();
}
} // namespace kvportal
