#pragma once

#include "model/base/GeoDateTime.h"

#include <cstdint>
#include <string>

namespace kvinterfaces
{
/**
    One line of a portal store listing: a name, a size and a date of which
    only year to second are kept (no offset).
*/
class FileProperties
{
public:
    FileProperties() = default;
    virtual ~FileProperties();

    FileProperties(const FileProperties&) = default;
    FileProperties& operator=(const FileProperties&) = default;

    virtual std::u16string getName() const { return name; }
    virtual void setName(const std::u16string& value) { name = value; }
    virtual std::uint32_t getSize() const { return size; }
    virtual void setSize(std::uint32_t value) { size = value; }

    /** Writes year to second into date; its offset is left as it was. */
    virtual void getDate(kvutils::GeoDateTime& date) const;
    /** Keeps year to second of date; its offset is dropped. */
    virtual void setDate(const kvutils::GeoDateTime& date);

private:
    std::u16string name;
    std::uint32_t size = 0;
    /** Year to second; the offset stays 0. */
    kvutils::GeoDateTime date;
};
} // namespace kvinterfaces
