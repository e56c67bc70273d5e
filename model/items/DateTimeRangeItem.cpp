/*
 * Reads and writes a pair of date-time values as one text: each end in its 25-character ISO form,
 * joined by '/'. Writing goes through appendIsoText. Reading matches the doubled date-time pattern
 * and takes each end from its own run of groups. A stream read is refused unless its length is
 * exactly 51 bytes.
 */
#include "model/items/DateTimeRangeItem.h"

#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "model/items/DateTimeText.h"
#include "model/items/StreamReading.h"

namespace kvdoc
{
namespace
{
// Each end is 25 characters, so the range is 25 + 1 + 25 = 51, counting the '/' between them.
constexpr std::uint32_t rangeTextLength = 51;

const std::string& rangePattern()
{
    static const std::string pattern = dateTimeValuePattern() + "/" + dateTimeValuePattern();
    return pattern;
}
} // namespace

DateTimeRangeItem::DateTimeRangeItem()
{
    // The second end is copied from the first, so a new range covers no time at all.
    value.first.setNow();
    value.second = value.first;
}

std::unique_ptr<Item> DateTimeRangeItem::clone() const
{
    return std::unique_ptr<Item>(new DateTimeRangeItem(*this));
}

std::string DateTimeRangeItem::getValueBytes(const DocumentSchema*) const
{
    std::string text;
    text.reserve(51);
    appendIsoText(text, value.first);
    text += '/';
    appendIsoText(text, value.second);
    return text;
}

void DateTimeRangeItem::setValueBytes(const std::string& bytes)
{
    // Building match state is what a search costs most; one per thread is reused.
    thread_local boost::xpressive::smatch match;
    if (!boost::xpressive::regex_search(bytes, match, kvutils::compiledRegex(rangePattern())))
    {
        throw keCorruptedDocument(109,
                                  "expected date time range in format "
                                  "'YYYY-MM-DDThh:mm:ss{+/-}hh:mm/YYYY-MM-DDThh:mm:ss{+/-}hh:mm' but got [%s]",
                                  bytes.c_str());
    }
    value.first = dateTimeFromMatch(match, 1);
    // The first end's pattern has eight groups (1 to 8), so the second end's groups start at 9.
    value.second = dateTimeFromMatch(match, 9);
}

void DateTimeRangeItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    if (length != rangeTextLength)
    {
        throw keCorruptedDocument(110,
                                  "expected 51 bytes date time range formatted as "
                                  "'YYYY-MM-DDThh:mm:ss{+/-}hh:mm/YYYY-MM-DDThh:mm:ss{+/-}hh:mm' but got to read "
                                  "'%u' bytes",
                                  length);
    }
    std::string bytes;
    readTextBytes(stream, length, bytes);
    setValueBytes(bytes);
}
} // namespace kvdoc
