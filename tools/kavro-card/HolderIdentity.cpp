/*
 * Turns a HolderDetails into the checked values a card carries. The constructor parses the dotted
 * user id into a 40-bit number and its text without leading zeros, then upper-cases and checks the
 * prefix. It checks every record text for control characters, outer blanks and characters outside
 * ISO 8859-1, settles the creation date, and only then packs the 16-byte banner. Each file-local
 * check reports a bad detail by throwing std::invalid_argument through refuse, so a HolderIdentity
 * that exists has passed every check, and the accessors only format stored values.
 */
#include "tools/kavro-card/HolderIdentity.h"

#include "platform/cardkit/HexText.h"

#include <ctime>
#include <stdexcept>
#include <vector>

namespace kvcardkit
{
namespace
{
[[noreturn]] void refuse(const std::string& what)
{
    throw std::invalid_argument(what);
}

bool isDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Always yields one part more than there are separators, so "" gives one empty part and "1..2"
// gives an empty middle part, which isDigits then refuses.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text)
    {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Packs the five numbers into 40 bits (10+6+8+8+8) and rebuilds the text without leading zeros.
// For example, "8.0.0.00.01" gives canonical "8.0.0.0.1" and value 8<<30 | 1 = 0x200000001, whose
// bit 33 makes the id standalone.
uint64_t parseDottedUserId(const std::string& text, std::string& canonical)
{
    const std::vector<std::string> numbers = split(text, '.');
    const unsigned limits[] = { 1023, 63, 255, 255, 255 };
    const unsigned shifts[] = { 30, 24, 16, 8, 0 };
    if (numbers.size() != 5)
        refuse("user id '" + text + "' is not five dotted numbers");
    uint64_t value = 0;
    canonical.clear();
    for (std::size_t index = 0; index < 5; ++index)
    {
        // Four digits at most keeps std::stoul far from overflow; the limits below do the real
        // range check.
        if (!isDigits(numbers[index]) || numbers[index].size() > 4)
            refuse("user id '" + text + "' is not five dotted numbers");
        const unsigned number = static_cast<unsigned>(std::stoul(numbers[index]));
        if (number > limits[index])
            refuse("user id '" + text + "': number " + std::to_string(index + 1) + " is above " +
                   std::to_string(limits[index]));
        value |= static_cast<uint64_t>(number) << shifts[index];
        canonical += (index == 0 ? "" : ".") + std::to_string(number);
    }
    return value;
}

void putBigEndian(std::string& bytes, uint64_t value, int count)
{
    for (int index = count - 1; index >= 0; --index)
        bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
}

// The table allows 29 February and the leap test takes it back in common years: 19000229 is
// refused and 20000229 accepted. Years stop at 9998 so that validUntilDate's year plus one keeps
// four digits.
bool isValidDate(const std::string& date)
{
    if (date.size() != 8 || !isDigits(date))
        return false;
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(4, 2));
    const int day = std::stoi(date.substr(6, 2));
    const int lengths[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1900 || year > 9998 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= lengths[month - 1] && !(month == 2 && day == 29 && !leap);
}

// Record values are single lines of key=value text whose surrounding blanks the
// reader drops: refuse what would not come back unchanged.
void checkRecordText(const std::string& name, const std::string& value, bool required)
{
    if (required && value.empty())
        refuse(name + " is required");
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            refuse(name + " holds a control character");
    if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
        refuse(name + " begins or ends with a blank");
}

// The national-identity files hold ISO 8859-1 characters, so every text keeps to
// them (given as UTF-8), and the records then read the same from either form.
void checkLatin1(const std::string& name, const std::string& value)
{
    // Lead bytes 0xC2 and 0xC3 with one continuation byte are the UTF-8 forms of U+0080 to U+00FF:
    // "é" (C3 A9) passes, "€" (E2 82 AC) is refused, and ASCII passes as it is.
    for (std::size_t index = 0; index < value.size(); ++index)
    {
        const auto byte = static_cast<unsigned char>(value[index]);
        if (byte < 0x80)
            continue;
        const bool twoByteLatin1 = (byte == 0xC2 || byte == 0xC3) && index + 1 < value.size() &&
                                   (static_cast<unsigned char>(value[index + 1]) & 0xC0) == 0x80;
        if (!twoByteLatin1)
            refuse(name + " has a character outside ISO 8859-1 (or is not UTF-8)");
        // Skips the continuation byte already checked.
        ++index;
    }
}
} // namespace

HolderIdentity::HolderIdentity(const HolderDetails& details)
{
    userId = parseDottedUserId(details.userId, dotted);

    std::string prefixBytes;
    std::string upper = details.prefix;
    for (char& c : upper)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    // fromHexText must turn the nine characters into exactly four bytes, and the colon must sit at
    // position 4.
    if (upper.size() != 9 || upper[4] != ':' || !fromHexText(upper, prefixBytes) || prefixBytes.size() != 4)
        refuse("prefix '" + details.prefix + "' is not of the form XXXX:XXXX");
    prefix = upper;
    // Accumulates the four bytes most significant first, so FEA0:0000 gives 0xFEA00000.
    for (char byte : prefixBytes)
        prefixNumber = (prefixNumber << 8) | static_cast<uint8_t>(byte);

    if (details.cp > 0xFFFFFF)
        refuse("CP is above 16777215");

    const struct
    {
        const char* name;
        const std::string& value;
        bool required;
    } texts[] = {
        { "civility", details.civility, false },
        { "first name", details.firstName, true },
        { "second name", details.secondName, false },
        { "third name", details.thirdName, false },
        { "surname", details.surname, true },
        { "surname extension", details.surnameExtension, false },
        { "suffix", details.suffix, false },
        { "alias", details.alias, false },
        { "identification number", details.identificationNumber, false },
        { "identification qualifier", details.identificationQualifier, false },
        { "MN", details.mn, false },
        { "notification 1", details.notify1, false },
        { "notification 2", details.notify2, false },
        { "notification 3", details.notify3, false },
    };
    // Each text passes both checks; the first failure, in the table's order, names its detail.
    for (const auto& text : texts)
    {
        checkRecordText(text.name, text.value, text.required);
        checkLatin1(text.name, text.value);
    }

    created = details.created.empty() ? today() : details.created;
    if (!isValidDate(created))
        refuse("creation date '" + created + "' is not a date YYYYMMDD");

    // The banner is 4+4+5+3 = 16 bytes: the 40-bit user id fits five bytes, and cp fits three
    // after the check above.
    putBigEndian(banner, prefixNumber, 4);
    putBigEndian(banner, details.countryCode, 4);
    putBigEndian(banner, userId, 5);
    putBigEndian(banner, details.cp, 3);
}

std::string HolderIdentity::cardUserId() const
{
    // Example: user id 4.0.0.0.1 with prefix FEA0:0000 is not standalone and gives
    // "FEA0:0000~4.0.0.0.1", while 8.0.0.0.1 gives "8.0.0.0.1".
    return standalone() ? dotted : prefix + "~" + dotted;
}

std::string HolderIdentity::bannerText() const
{
    const std::string hex = toHexText(banner);
    std::string text;
    // The 32 hexadecimal digits of the 16 bytes are cut into eight groups of four.
    for (std::size_t index = 0; index < hex.size(); index += 4)
        text += (index == 0 ? "" : ":") + hex.substr(index, 4);
    return text;
}

std::string HolderIdentity::validUntilDate() const
{
    // The year moves on and the day stays, as the card manager derives it (29 February included).
    return std::to_string(std::stoi(created.substr(0, 4)) + 1) + created.substr(4);
}

std::string HolderIdentity::today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // localtime_r is the POSIX reentrant form, so the date follows the process's time zone.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}
} // namespace kvcardkit
