#include "services/values/FileProperties.h"

namespace kvinterfaces
{
FileProperties::~FileProperties() = default;

void FileProperties::getDate(kvutils::GeoDateTime& date) const
{
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
}

void FileProperties::setDate(const kvutils::GeoDateTime& date)
{
    year = date.year;
    month = date.month;
    day = date.day;
    hour = date.hour;
    minute = date.minute;
    second = date.second;
}
} // namespace kvinterfaces
