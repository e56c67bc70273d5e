#include "services/explorer/DirectoryEntryReader.h"

#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "model/base/TextHelpers.h"
#include "model/base/Utf8Codec.h"

#include <cstdint>
#include <map>

namespace kvservice
{
namespace
{
const char* const directoryLinePattern = "^(\\d+)\\.([a-zA-Z0-9_]+)\\s*(?:=|:)\\s*(.*?)\\s*$";

using TextSetter = void (kvinterfaces::DirectoryEntry::*)(const std::u16string&);

const std::map<std::string, TextSetter>& textKeys()
{
    static const std::map<std::string, TextSetter> keys {
        { "CIVILITY", &kvinterfaces::DirectoryEntry::setCivility },
        { "FIRST_NAME", &kvinterfaces::DirectoryEntry::setFirstName },
        { "SURNAME", &kvinterfaces::DirectoryEntry::setSurname },
        { "SUFFIX", &kvinterfaces::DirectoryEntry::setSuffix },
        { "ALIAS", &kvinterfaces::DirectoryEntry::setAlias },
        { "BANNER", &kvinterfaces::DirectoryEntry::setBanner },
        { "ADDRESS1", &kvinterfaces::DirectoryEntry::setAddress },
        { "FUNCTION", &kvinterfaces::DirectoryEntry::setFunction },
        { "DIVISION", &kvinterfaces::DirectoryEntry::setDivision },
        { "FOR", &kvinterfaces::DirectoryEntry::setFunctionFor },
    };
    return keys;
}

void setField(kvinterfaces::DirectoryEntry& entry, const std::string& key, const std::string& value)
{
    if (key == "TYPE")
    {
        entry.setPersonType(value == "1"   ? kvinterfaces::DirectoryEntry::moralPersonType
                            : value == "2" ? kvinterfaces::DirectoryEntry::naturalPersonType
                                           : 0);
        return;
    }
    if (key == "PUB_KEY_CERT")
    {
        entry.setCertificate(kvutils::base64Decode(value));
        return;
    }
    const auto setter = textKeys().find(key);
    if (setter != textKeys().end())
        (entry.*(setter->second))(kvutils::wstring_convert().from_bytes(value));
}
} // namespace

void DirectoryEntryReader::read(const std::string& text, Entries& entries)
{
    const auto& pattern = kvutils::compiledRegex(directoryLinePattern);
    std::int32_t currentNumber = 0;
    std::shared_ptr<kvinterfaces::DirectoryEntry> current;
    std::string line;
    int position = 0;
    while ((position = kvutils::getLine(text, static_cast<unsigned>(position), line)) >= 0)
    {
        if (line.empty() || line[0] == '#')
            continue;
        boost::xpressive::smatch match;
        if (!boost::xpressive::regex_match(line, match, pattern))
            continue;

        const std::int32_t number = std::stoi(match[1].str());
        if (number > currentNumber)
        {
            if (current)
                entries.push_back(current);
            currentNumber = number;
            current = std::make_shared<kvinterfaces::DirectoryEntry>();
        }
        if (current)
            setField(*current, match[2].str(), match[3].str());
    }
    if (current)
        entries.push_back(current);
}
} // namespace kvservice
