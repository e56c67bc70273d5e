/*
 * Turns each record of the directory text into a DirectoryEntry. setField maps TYPE to a
 * person-type constant, base64-decodes PUB_KEY_CERT, and decodes the other known keys from UTF-8
 * through a table of member-function setters. Entries are collected in a local vector and appended
 * to the caller's only after readDirectoryRecords has accepted the whole text.
 */
#include "services/explorer/DirectoryEntryReader.h"

#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "services/directory/DirectoryRecordReader.h"

#include <map>
#include <utility>

namespace kvservice
{
namespace
{
using TextSetter = void (kvinterfaces::DirectoryEntry::*)(const std::u16string&);

const std::map<std::string, TextSetter>& textKeys()
{
    // A function-local static, built once at the first call and shared by all later calls.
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
        // Only the exact values "1" and "2" select a type; the record reader has already trimmed
        // the blanks, and any other value gives 0.
        entry.setPersonType(value == "1"   ? kvinterfaces::DirectoryEntry::moralPersonType
                            : value == "2" ? kvinterfaces::DirectoryEntry::naturalPersonType
                                           : 0);
        return;
    }
    if (key == "PUB_KEY_CERT")
    {
        // The record reader has already failed the whole text when this value held a character
        // that base64 text does not hold.
        entry.setCertificate(kvutils::base64Decode(value));
        return;
    }
    const auto setter = textKeys().find(key);
    // A text that is not UTF-8 keeps what it has: its entry is still the person's.
    if (setter != textKeys().end())
        (entry.*(setter->second))(kvutils::fromUtf8Replacing(value));
}
} // namespace

void DirectoryEntryReader::read(const std::string& text, Entries& entries)
{
    Entries read;
    readDirectoryRecords(text,
                         [&read](const DirectoryRecord& record)
                         {
                             auto entry = std::make_shared<kvinterfaces::DirectoryEntry>();
                             for (const auto& [key, value] : record.fields)
                                 setField(*entry, key, value);
                             read.push_back(std::move(entry));
                         });
    // Appending happens only after the whole text was read, so entries that the caller already
    // holds stay in front and a failed read appends nothing.
    entries.insert(entries.end(), read.begin(), read.end());
}
} // namespace kvservice
