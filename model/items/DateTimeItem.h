#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/AtomicItem.h"

namespace kvdoc
{
/**
    A date and time with its offset, written as the 25 characters of
    GeoDateTime::formatIso. Reading searches the text for the first
    "YYYY-MM-DDThh:mm:ss+hh:mm" (no calendar check); from a stream the
    length must be 25.
*/
class DateTimeItem : public AtomicItem<kvutils::GeoDateTime>
{
public:
    /** Tag "NOTAG", the null value. */
    DateTimeItem();
    /** The current local time with its offset. */
    explicit DateTimeItem(const std::string& tag);
    /** Tag "At". */
    explicit DateTimeItem(const kvutils::GeoDateTime& initial);

    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_DateTime; }
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    void setValueBytes(std::istream& stream, std::uint32_t length) override;
    void setValueBytes(const std::string& bytes) override;
};
} // namespace kvdoc
