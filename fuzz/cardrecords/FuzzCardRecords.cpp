// Every parser of bytes read from a card: the key=value identity records,
// the data-store directory, the national-identity text, the production data,
// the card serial and the public-key data object.
#include "security/card/CardBasicInfo.h"
#include "security/card/CardHolderInfo.h"
#include "security/card/CardPublicKey.h"
#include "security/card/CardRecordText.h"
#include "security/card/DataStoreDirectory.h"
#include "security/card/UserCertificate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// Feeds the same bytes to every card parser; a parser may refuse them, but a result outside a
// checked bound aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    kvcard::CardBasicInfo basic;
    basic.assignFromRecord(bytes);
    kvcard::CardHolderInfo holder;
    holder.assignFromRecord(bytes);
    // Only invalid_argument and out_of_range are tolerated from the decimal parse; any other
    // exception escapes and ends the run.
    for (const std::string* number : { &holder.CP, &holder.NUMERIC_COUNTRY_CODE })
    {
        try
        {
            kvcard::parseCardDecimal(*number, std::numeric_limits<std::uint32_t>::max());
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const std::out_of_range&)
        {
        }
    }
    std::int32_t serial = 0;
    // The conversion runs on the parsed serial field and on the raw bytes; its result is not
    // checked.
    kvcard::certificateSerialOfCardSerial(basic.SERIAL_NUMBER, serial);
    kvcard::certificateSerialOfCardSerial(bytes, serial);

    std::size_t entries = 0;
    for (const kvcard::DataStoreEntry& entry : kvcard::parseDataStoreDirectory(bytes))
    {
        // Every directory key must fit in three bytes.
        if (entry.key > 0xFFFFFF)
            std::abort();
        ++entries;
    }
    // One entry for each whole entry-sized block; trailing bytes shorter than an entry give none.
    if (entries != size / kvcard::dataStoreEntrySize)
        std::abort();

    // Bytes are read as two-byte units, so an odd last byte is dropped: 7 bytes give 3 units and a
    // 6-byte buffer.
    const std::size_t units = size / 2;
    std::vector<std::uint8_t> text(2 * units);
    std::size_t length = 0;
    kvcard::cardTextToUtf8(data, units, text.data(), length);
    if (length > text.size())
        std::abort();

    const std::string cardSerial = kvcard::serialNumberFromProductionData(bytes);
    // A serial is empty or exactly 23 characters: three groups of 4 and one of 8, each followed by
    // a one-character separator except the last.
    if (!cardSerial.empty() && cardSerial.size() != 4 + 1 + 4 + 1 + 4 + 1 + 8)
        std::abort();

    if (kvcard::isPublicKeyDataObject(bytes))
        kvcard::publicKeyPemFromDataObject(bytes);
    return 0;
}
