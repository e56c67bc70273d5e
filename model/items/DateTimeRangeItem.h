#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/AtomicItem.h"

#include <utility>

namespace kvdoc
{
/**
    Two date-time values (first end, second end), written as their two
    25-character texts joined by '/': 51 bytes. From a stream the length
    must be 51.
*/
class DateTimeRangeItem : public AtomicItem<std::pair<kvutils::GeoDateTime, kvutils::GeoDateTime>>
{
public:
    /** Tag "NOTAG", both ends the current local time. */
    DateTimeRangeItem();

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_DateTimeRange; }
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
};
} // namespace kvdoc
