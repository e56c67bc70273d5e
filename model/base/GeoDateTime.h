#pragma once

#include "model/base/LibraryExport.h"

#include <string>

namespace kvutils
{
/**
    The system's date-and-time value: a calendar date and wall-clock time
    with the offset from UTC, in minutes east, at which that clock runs.
    Documents store it as the 25 characters of formatIso. Fields are plain
    and unchecked; the text forms print out-of-range fields as 0. The null
    value has every field 0.
*/
class GeoDateTime
{
public:
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int tzOffsetMinutes = 0;

    /** The null value; exported by the document library. */
    TARNIL_EXPORT GeoDateTime();

    // { program only: left out of the document library's installed header
    /** The local date and time now with the local zone's current offset (daylight saving included). */
    GeoDateTime& setNow();

    /** "YYYY-MM-DDThh:mm:ss+hh:mm", always 25 characters. */
    std::string formatIso() const;
    /** "YYYY-MM-DD hh:mm", always 16 characters. */
    std::string formatShort() const;
    /** "YYYYMMDD", always 8 characters. */
    std::string formatCompact() const;

    /**
        Reads the first line of text of the form YYYY-MM-DDThh:mm:ss with an
        optional +hh:mm or -hh:mm; without an offset the offset is kept. A
        text without such a line leaves the date and time fields 0.
    */
    GeoDateTime& parseIso(const std::string& text);

    /**
        True when this value is a later instant than other. Instants outside
        1970-3000 (the null value among them) count as one instant earlier
        than every other.
    */
    bool compare(const GeoDateTime& other) const;

    /** Rewrites the value as the same instant in UTC (offset 0); the null value stays null. */
    GeoDateTime& normalize();

    /** True when all seven fields are 0. */
    bool isNull() const;

    /** Sets the date and time fields to 0 and keeps the offset. */
    GeoDateTime& clearFields();
    // } program only
};
} // namespace kvutils
