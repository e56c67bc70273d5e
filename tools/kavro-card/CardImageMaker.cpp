/*
 * Builds the complete contents of a card image for one holder, together with the values the card
 * manager will report for it. make first checks its options. It then places the chip serial and a
 * random batch into both the production life-cycle data and the serial number. Next it writes the
 * identity records as key=value text, the data store with the group certificate and its directory,
 * and, unless registration is none, the key pair and registration file. Finally it adds the
 * national-identity files as two-byte text and one random fingerprint template. The helpers in the
 * unnamed namespace only format bytes and text, and CardImage holds every resulting file and
 * setting.
 */
#include "tools/kavro-card/CardImageMaker.h"

#include "platform/cardkit/HexText.h"
#include "platform/cardkit/RsaKey.h"
#include "tools/kavro-card/HolderIdentity.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace kvcardkit
{
namespace
{
constexpr std::size_t templateSize = 90;      // 30 minutiae of 3 bytes
constexpr std::size_t registrationArea = 128; // the registration EF, zero-padded
// The first part of every serial number this file makes.
const char* const serialPrefix = "KVC7";

// ATR offering T=1 only: TD1 81 (T=1, TD2 follows), TD2 31 (T=1 with TA3 IFSC FE and TB3 45),
// ten historical bytes, TCK.
const char* const t1AnswerToReset = "3B 8A 81 31 FE 45 80 31 80 65 B0 85 05 00 11 12 E6";

// Fills count bytes from OpenSSL's generator and throws std::runtime_error if that fails, so no
// card is made from unfilled bytes.
std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

// Produces two bytes, high byte first: 0x4812 gives 0x48 then 0x12.
std::string word(uint16_t value)
{
    return std::string { static_cast<char>(value >> 8), static_cast<char>(value & 0xFF) };
}

// GlobalPlatform card production life-cycle data, 42 bytes. Bytes 12-15 are the
// chip serial, 16-17 the batch and 18-19 the module fabricator: with the 3-byte
// 9F 7F 2A header before them, answer bytes 15-18, 19-20 and 21-22.
std::string productionData(const std::string& chipSerial, const std::string& batch, const std::string& module)
{
    std::string data;
    data += word(0x4790);           // IC fabricator
    data += word(0x5167);           // IC type
    data += word(0x4791);           // operating system
    data += word(0x5105);           // operating system release date
    data += word(0x0203);           // operating system release level
    data += word(0x5120);           // IC fabrication date
    data += chipSerial;             // IC serial number
    data += batch;                  // IC batch identifier
    data += module;                 // IC module fabricator
    data += word(0x5134);           // IC module packaging date
    data += word(0x4812);           // ICC manufacturer
    data += word(0x5140);           // IC embedding date
    data += word(0x4812);           // IC pre-personaliser
    data += word(0x5141);           // pre-personalisation equipment date
    data += std::string(4, '\x01'); // pre-personalisation equipment
    data += word(0x4813);           // IC personaliser
    data += word(0x5150);           // personalisation date
    data += std::string(4, '\x02'); // personalisation equipment
    return data;
}

// Writes one newline-terminated key=value line per field.
std::string keyValueLine(const char* key, const std::string& value)
{
    return std::string(key) + "=" + value + "\n";
}

// An empty value leaves the field out entirely rather than writing "key=".
std::string optionalLine(const char* key, const std::string& value)
{
    return value.empty() ? std::string() : keyValueLine(key, value);
}

// The card's 2-byte characters: the ISO 8859-1 byte, then a zero byte.
std::string cardText(const std::string& utf8)
{
    // Every character yields two output bytes, so "Ab" becomes A, 0, b, 0.
    std::string units;
    for (std::size_t index = 0; index < utf8.size(); ++index)
    {
        auto byte = static_cast<unsigned char>(utf8[index]);
        // Bytes below 0x80 pass through unchanged. A byte of 0x80 or more is treated as a two-byte
        // UTF-8 lead: its low two bits are joined with the next byte's low six bits, so "é" (C3
        // A9) becomes (0x03 << 6) | 0x29 = 0xE9. Such a byte at the very end is kept as it is.
        if (byte >= 0x80 && index + 1 < utf8.size())
            byte =
                static_cast<unsigned char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++index]) & 0x3F));
        units += static_cast<char>(byte);
        units += '\0';
    }
    return units;
}

// An initialised card is marked pending with only its date. Any other registration value also
// carries the user id and banner text.
std::string registrationText(const HolderIdentity& identity, Registration registration)
{
    std::string text;
    if (registration == Registration::initialised)
        text = keyValueLine("RV", "1.0") + keyValueLine("RS", "PENDING") + keyValueLine("RD", identity.createdDate());
    else
        text = keyValueLine("RV", "1.0") + keyValueLine("RS", "ACTIVE") + keyValueLine("RD", identity.createdDate()) +
               keyValueLine("UU", identity.cardUserId()) + keyValueLine("BN", identity.bannerText());
    // Pads with zeros to exactly 128 bytes; longer text is cut to 128.
    text.resize(registrationArea, '\0');
    return text;
}
} // namespace

// Rejects anything but a 128-byte modulus and an exponent of 1 to 3 bytes. The exponent is then
// left-padded with zero bytes to 3, so 01 00 01 stays unchanged and a single byte 03 becomes 00 00
// 03. The result is always 7 + 128 + 2 + 3 = 140 bytes.
std::string CardImageMaker::publicKeyDataObject(const std::string& modulus, const std::string& exponent)
{
    if (modulus.size() != 128 || exponent.empty() || exponent.size() > 3)
        throw std::invalid_argument("the public-key data object needs a 1024-bit modulus and a short exponent");
    std::string paddedExponent = std::string(3 - exponent.size(), '\0') + exponent;
    std::string object("\x7F\x49\x81\x88\x81\x81\x80", 7);
    object += modulus;
    object += std::string("\x82\x03", 2);
    object += paddedExponent;
    return object;
}

MadeCard CardImageMaker::make(const HolderDetails& holder, const GroupIdentity& group, const CardOptions& options)
{
    const HolderIdentity identity(holder);
    // The try limit must lie between 1 and CardImage::maxTries. It is checked before any random
    // bytes are drawn.
    if (options.tryLimit < 1 || options.tryLimit > CardImage::maxTries)
        throw std::invalid_argument("the try limit must be 1 to 15");
    std::string chipSerial;
    // An empty option draws four random bytes. A given serial must be exactly eight hex characters
    // that decode to four bytes, such as "0A1B2C3D".
    if (options.chipSerial.empty())
        chipSerial = randomBytes(4);
    else if (options.chipSerial.size() != 8 || !fromHexText(options.chipSerial, chipSerial) || chipSerial.size() != 4)
        throw std::invalid_argument("the chip serial must be eight hexadecimal digits");
    if (group.certificateDer().empty())
        throw std::invalid_argument("the group certificate is missing");

    MadeCard made;
    CardImage& image = made.image;
    // Without t1Only, the image keeps whatever answer-to-reset CardImage starts with.
    if (options.t1Only)
        fromHexText(t1AnswerToReset, image.answerToReset);

    // The batch is random for each card, while the module fabricator is fixed; both are reused in
    // the serial number.
    const std::string batch = randomBytes(2);
    const std::string module = word(0x4812);
    image.productionLifeCycleData = productionData(chipSerial, batch, module);
    // The serial joins the prefix with the hex text of the module, batch and chip, separated by
    // dashes. The same bytes sit in the production data, so the two always agree.
    made.serialNumber =
        std::string(serialPrefix) + "-" + toHexText(module) + "-" + toHexText(batch) + "-" + toHexText(chipSerial);
    made.cardUserId = identity.cardUserId();
    made.bannerText = identity.bannerText();

    // The identity records.
    const std::string cardRecordText =
        keyValueLine("CV", "1.0") + keyValueLine("PX", identity.prefixText()) + keyValueLine("SN", made.serialNumber) +
        keyValueLine("DC", identity.createdDate()) + keyValueLine("UU", identity.dottedUserId());
    std::string number = holder.identificationNumber;
    if (number.empty())
    {
        // The user id in decimal, at least twelve digits: one number per holder.
        number = std::to_string(identity.userIdValue());
        // Left-pads with zeros to twelve digits, so a user id value of 12345 gives "000000012345".
        // Values of twelve or more digits are left as they are.
        number.insert(0, number.size() < 12 ? 12 - number.size() : 0, '0');
    }
    const std::string countryCode = std::to_string(holder.countryCode);
    // Optional fields vanish when empty, while required fields are written even when empty.
    const std::string holderRecordText =
        optionalLine("CT", holder.civility) + keyValueLine("N1", holder.firstName) +
        optionalLine("N2", holder.secondName) + optionalLine("N3", holder.thirdName) +
        keyValueLine("S1", holder.surname) + optionalLine("S2", holder.surnameExtension) +
        optionalLine("SX", holder.suffix) + optionalLine("AS", holder.alias) + keyValueLine("CC", countryCode) +
        keyValueLine("IN", number) + keyValueLine("IQ", holder.identificationQualifier) +
        keyValueLine("DC", identity.createdDate()) + keyValueLine("DU", identity.validUntilDate()) +
        optionalLine("MN", holder.mn) + keyValueLine("CP", std::to_string(holder.cp));
    // Both records go into the registered directory.
    image.putFile({ registeredDirectory }, cardRecord, cardRecordText, "card record");
    image.putFile({ registeredDirectory }, holderRecord, holderRecordText, "holder record");

    // The data store: the group's certificate under key 0.
    image.putFile({ dataStoreFiles }, firstDataStoreFile, group.certificateDer(),
                  "data store key 0: authentication group certificate");
    // Five bytes: three zero bytes, then the first data-store file id, high byte first.
    std::string directory = std::string(3, '\0') + word(firstDataStoreFile);
    image.putFile({ registeredDirectory }, dataStoreDirectory, directory, "data store directory");

    // The key pair, unless the card was never enrolled.
    if (options.registration != Registration::none)
    {
        // Key 1's private key goes into the image, its public-key PEM into the result, and its
        // public-key data object into the public-key file.
        RsaKey key = RsaKey::generate(1024);
        image.keys.push_back(CardKey { 1, key.privatePem() });
        made.publicKeyPem = key.publicPem();
        image.putFile({ publicKeyDirectory }, publicKeyFile, publicKeyDataObject(key.modulus(), key.publicExponent()),
                      "public key of key 1");
        image.putFile({ registeredDirectory }, registrationFile, registrationText(identity, options.registration),
                      "registration file");
    }
    else
        image.ensureDirectory({ publicKeyDirectory });

    // The national-identity files.
    const struct
    {
        uint16_t id;
        // These are references to holder fields and to the locals countryCode and number, all of
        // which outlive the loop.
        const std::string& value;
    } nationalFiles[] = {
        { 0xFF01, holder.firstName },
        { 0xFF02, holder.surname },
        { 0xFF07, holder.secondName },
        { 0xFF08, holder.thirdName },
        { 0xFF09, holder.surnameExtension },
        { 0xFF0A, holder.civility },
        { 0xFF0B, holder.suffix },
        { 0xFF0C, holder.alias },
        { 0xFF15, countryCode },
        { 0xFF16, number },
        { 0xFF21, holder.notify1 },
        { 0xFF22, holder.notify2 },
        { 0xFF23, holder.notify3 },
    };
    // Only non-empty values become files, each written in the card's two-byte text.
    for (const auto& file : nationalFiles)
        if (!file.value.empty())
            image.putFile({ nationalIdentity }, file.id, cardText(file.value));

    // Enrols a single random template of templateSize bytes.
    image.fingerTemplates.push_back(randomBytes(templateSize));
    image.tryLimit = options.tryLimit;
    // The try counter starts full, equal to the limit.
    image.tryCounter = options.tryLimit;
    image.reader = options.reader;
    return made;
}
} // namespace kvcardkit
