/*
 * Converts a date-time value to and from its 25-character ISO text. Writing appends the formatted
 * text; reading first tries a match at the start, then searches anywhere with a cached compiled
 * regex. The stream form checks the length before it delegates to the string form.
 */
#include "model/items/DateTimeItem.h"

#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "model/items/DateTimeText.h"
#include "model/items/StreamReading.h"

namespace kvdoc
{
namespace
{
// This is the length of "YYYY-MM-DDThh:mm:ss+hh:mm": 10 date characters, "T", 8 time characters
// and 6 offset characters.
constexpr std::uint32_t isoTextLength = 25;
} // namespace

DateTimeItem::DateTimeItem() = default;

DateTimeItem::DateTimeItem(const std::string& tag)
{
    setTag(tag);
    value.setNow();
}

DateTimeItem::DateTimeItem(const kvutils::GeoDateTime& initial) : AtomicItem(initial)
{
    setTag("At");
}

std::unique_ptr<Item> DateTimeItem::clone() const
{
    return std::unique_ptr<Item>(new DateTimeItem(*this));
}

std::string DateTimeItem::getValueBytes(const DocumentSchema*) const
{
    std::string text;
    appendIsoText(text, value);
    return text;
}

void DateTimeItem::appendValueBytes(std::string& out, const DocumentSchema*) const
{
    appendIsoText(out, value);
}

void DateTimeItem::setValueBytes(const std::string& bytes)
{
    // Nearly every value is the text alone: a match at the start is the first match.
    if (dateTimeAtStart(bytes, value))
    {
        return;
    }
    // Building match state is what a search costs most; one per thread is reused.
    thread_local boost::xpressive::smatch match;
    // The search accepts the date-time anywhere in the bytes, so leading text is skipped; if
    // nothing matches, 107 quotes the bytes.
    if (!boost::xpressive::regex_search(bytes, match, kvutils::compiledRegex(dateTimeValuePattern())))
    {
        throw keCorruptedDocument(107,
                                  "expected date time in format 'YYYY-MM-DDThh:mm:ss{+/-}hh:mm' with realistic "
                                  "ranges but got [%s]",
                                  bytes.c_str());
    }
    value = dateTimeFromMatch(match, 1);
}

void DateTimeItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    // Any other length raises 108 before a byte is read, so the stream is not advanced.
    if (length != isoTextLength)
    {
        throw keCorruptedDocument(108,
                                  "expected 25 bytes date time formatted as 'YYYY-MM-DDThh:mm:ss{+/-}hh:mm' but got "
                                  "to read '%u' bytes",
                                  length);
    }
    std::string bytes;
    readTextBytes(stream, length, bytes);
    setValueBytes(bytes);
}
} // namespace kvdoc
