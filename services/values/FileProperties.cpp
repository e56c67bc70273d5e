#include "services/values/FileProperties.h"

namespace kvinterfaces
{
FileProperties::~FileProperties() = default;

void FileProperties::getDate(kvutils::GeoDateTime& out) const
{
    const int offset = out.tzOffsetMinutes;
    out = date;
    out.tzOffsetMinutes = offset;
}

void FileProperties::setDate(const kvutils::GeoDateTime& value)
{
    date = value;
    date.tzOffsetMinutes = 0;
}
} // namespace kvinterfaces
