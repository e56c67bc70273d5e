/*
 * Turns the records that readDirectoryRecords yields into Person objects keyed by search key. The
 * callback in read collects CIVILITY, FIRST_NAME, SURNAME, BANNER and PUB_KEY_CERT into an Entry.
 * store then builds the Person: display name, lower-case name, certificate text and, for a banner
 * of 16 bytes, its community, user id and tail parts. Everything is gathered in a local map that
 * is merged into the caller's map only after the whole text was read.
 */
#include "services/directory/DirectoryTextReader.h"

#include "model/base/Banner.h"
#include "model/base/TextHelpers.h"
#include "model/base/Utf8Codec.h"

#include "services/directory/DirectoryDisplayName.h"
#include "services/directory/DirectoryRecordReader.h"

namespace kvservice
{
namespace
{
/** The texts of the entry being read. */
struct Entry
{
    std::u16string civility;
    std::u16string firstName;
    std::u16string surname;
    std::string banner;
    std::string certificate;
};

void setBannerParts(kvinterfaces::Person& person, const std::string& bannerBytes)
{
    kvutils::Banner banner;
    banner.assign(bannerBytes);
    person.setCommunity(std::make_shared<kvinterfaces::Community>(banner.getCC(), banner.getPX()));
    person.setUserId(banner.getUserId());

    const uint8_t* bytes = banner.data();
    person.setTailHigh(static_cast<uint8_t>(bytes[13] >> 4));
    // Example: bytes 13 to 15 of 0x12 0x34 0x56 give a high part of 1 and a code of 2*256+0x34 =
    // 564, which is in range, so middle is 564 and low is 0x56 = 86. Bytes 0x10 0x05 0x07 give a
    // code of 5, below 256, so middle is 0 and low is 5*256+7 = 1287.
    const int code = (bytes[13] & 0x0F) * 256 + bytes[14];
    const bool codeInRange = code >= 256 && code <= 3839;
    person.setTailMiddle(code < 256 ? 0 : (code > 3839 ? 15 : code));
    person.setTailLow(codeInRange ? bytes[15] : bytes[14] * 256 + bytes[15]);
    // Every person with a banner gets the fixed numbers 9 and 0; a person without one keeps the
    // defaults of 0.
    person.setFirstNumber(9);
    person.setSecondNumber(0);
}

void store(const Entry& entry, DirectoryTextReader::Directory& directory)
{
    const std::u16string displayName = directoryDisplayName(entry.civility, entry.firstName, entry.surname);

    auto person = std::make_shared<kvinterfaces::Person>();
    person->setDisplayName(displayName);
    std::u16string lowerCaseName = displayName;
    kvutils::toLower(lowerCaseName);
    person->setLowerCaseName(lowerCaseName);

    // Only ASCII A-Z are lowered; every other byte of the banner text stays as written.
    std::string lowerCaseBanner = entry.banner;
    for (char& character : lowerCaseBanner)
    {
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    // For example "ann lee [0a1b:…" with no closing bracket; the display name's case is folded by
    // toLower, the banner's by the loop above.
    const std::string searchKey = kvutils::toUtf8(lowerCaseName) + " [" + lowerCaseBanner;

    // The reader fails the whole read at an entry whose banner is not one of 16 bytes.
    if (const auto bannerBytes = directoryBannerBytes(entry.banner))
        setBannerParts(*person, *bannerBytes);
    person->setCertificate(entry.certificate);
    // A later entry with the same name and banner text replaces the earlier person under this key.
    directory[searchKey] = person;
}
} // namespace

int DirectoryTextReader::read(const std::string& text, Directory& directory)
{
    Directory read;
    readDirectoryRecords(text,
                         [&read](const DirectoryRecord& record)
                         {
                             Entry entry;
                             // record.fields holds each key once, so each field of Entry is set at
                             // most once, whatever order the keys came in.
                             for (const auto& [key, value] : record.fields)
                             {
                                 if (key == "CIVILITY")
                                     entry.civility = kvutils::fromUtf8Replacing(value);
                                 else if (key == "FIRST_NAME")
                                     entry.firstName = kvutils::fromUtf8Replacing(value);
                                 else if (key == "SURNAME")
                                     entry.surname = kvutils::fromUtf8Replacing(value);
                                 else if (key == "BANNER")
                                     entry.banner = value;
                                 else if (key == "PUB_KEY_CERT")
                                     entry.certificate = value;
                             }
                             store(entry, read);
                         });
    // Moving into the caller's map happens only after readDirectoryRecords returned, so a read
    // that throws adds nobody; a person already held under the same key is replaced.
    for (auto& [searchKey, person] : read)
        directory[searchKey] = std::move(person);
    return static_cast<int>(directory.size());
}
} // namespace kvservice
