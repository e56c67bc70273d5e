/*
 * Emulates a card by dispatching parsed command APDUs to handlers that read or change the
 * CardImage and a per-session state. transmit parses the command and screens the class byte,
 * answer switches on INS, and the handlers return data followed by a status word built by word.
 * SELECT, PERFORM SECURITY OPERATION and GET DATA route their data through withData, which under
 * T=0 parks it in pendingResponse for GET RESPONSE; any other command discards the parked data.
 * VERIFY sets the verified flag that PERFORM SECURITY OPERATION requires, after MANAGE SECURITY
 * ENVIRONMENT has chosen template, algorithm 11 and key. Try counter changes go to the persistence
 * callback, and private keys are decoded on first use and cached.
 */
#include "platform/cardkit/CardEmulator.h"

#include "platform/cardkit/BerLength.h"
#include "platform/cardkit/StatusWords.h"

#include <algorithm>

namespace kvcardkit
{
namespace
{
constexpr uint8_t insSelect = 0xA4;
constexpr uint8_t insReadBinary = 0xB0;
constexpr uint8_t insVerify = 0x20;
constexpr uint8_t insManageSecurityEnvironment = 0x22;
constexpr uint8_t insPerformSecurityOperation = 0x2A;
constexpr uint8_t insGetData = 0xCA;
constexpr uint8_t insGetResponse = 0xC0;

constexpr uint8_t fingerprintReference = 0x08;
constexpr uint8_t signatureTemplate = 0xB6;
constexpr uint8_t deciphermentTemplate = 0xB8;
constexpr int supportedAlgorithm = 0x11;
constexpr int pkcs1Overhead = 11;

// Splits a status word into SW1 and SW2, e.g. 0x9000 gives the bytes 90 00.
std::string word(uint16_t statusWord)
{
    return std::string { static_cast<char>(statusWord >> 8), static_cast<char>(statusWord & 0xFF) };
}

// Minimal big-endian bytes, padded to at least two: 5 gives 00 05, 300 gives 01 2C, 0x12345 gives
// 01 23 45; used as the FCP size.
std::string bigEndian(uint32_t value)
{
    std::string bytes;
    do
    {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    if (bytes.size() == 1)
        bytes.insert(bytes.begin(), '\0');
    return bytes;
}

// Tag, one length byte, then the value; the length is the value size cast to a single byte.
std::string tlv(const std::string& tag, const std::string& value)
{
    return tag + static_cast<char>(value.size()) + value;
}

// The protocols an ATR offers, from its TD bytes: bit 0 T=0, bit 1 T=1. No TD1 means T=0.
int protocolsOfAnswerToReset(const std::string& atr)
{
    // With nothing past TS and T0 there are no interface bytes, so T=0 is assumed.
    if (atr.size() < 2)
        return 1;
    int offered = 0;
    std::size_t position = 2;
    // The high nibble of T0, and later of each TDi, flags which of TA, TB, TC and TD follow.
    auto indicator = static_cast<uint8_t>(atr[1]) >> 4;
    while (true)
    {
        // Skips the TA, TB and TC present: for the default ATR 3B 7F the nibble 7 moves position
        // to 5, and with no TD bit the loop stops, so offered stays 0 and T=0 is returned.
        position += (indicator & 1) + ((indicator >> 1) & 1) + ((indicator >> 2) & 1);
        if ((indicator & 8) == 0 || position >= atr.size())
            break;
        const auto td = static_cast<uint8_t>(atr[position++]);
        const int type = td & 0x0F;
        // Protocol types above 1 named in a TD byte are not recorded.
        if (type <= 1)
            offered |= 1 << type;
        indicator = td >> 4;
    }
    return offered == 0 ? 1 : offered;
}
} // namespace

CardEmulator::CardEmulator(CardImage image) : cardImage(std::move(image))
{
    // Each key is decoded at its first use (privateKey): most cards made are only read from, at every start.
    for (const CardKey& cardKey : cardImage.keys)
    {
        if (!RsaKey::holdsKeyUsableOnCard(cardKey.privateKeyPem))
            throw CardImageError("card image: key " + std::to_string(cardKey.reference) + " cannot be used");
    }
    protocols = protocolsOfAnswerToReset(cardImage.answerToReset);
    // T=0 is preferred whenever the ATR offers it; the owner can switch with setProtocol.
    protocol = (protocols & 1) != 0 ? Protocol::t0 : Protocol::t1;
}

// The try counter lives in cardImage and is left alone, so a blocked fingerprint stays blocked
// across a reset.
void CardEmulator::reset()
{
    verified = false;
    currentDirectory.clear();
    currentFile = nullptr;
    environment = Environment();
    pendingResponse.clear();
}

std::string CardEmulator::transmit(const std::string& command)
{
    CommandApdu parsed;
    if (!CommandApdu::parse(command, parsed))
    {
        // A malformed command also drops any parked response.
        pendingResponse.clear();
        return word(sw::wrongLength);
    }
    // Parked data survives only while the next command is GET RESPONSE.
    if (parsed.ins != insGetResponse)
        pendingResponse.clear();
    // Only CLA 00 is accepted; the check comes after the parked data is dropped.
    if (parsed.cla != 0x00)
        return word(sw::classNotSupported);
    return answer(parsed);
}

std::string CardEmulator::answer(const CommandApdu& command)
{
    switch (command.ins)
    {
    case insSelect:
        return select(command);
    case insReadBinary:
        return readBinary(command);
    case insVerify:
        return verify(command);
    case insManageSecurityEnvironment:
        return manageSecurityEnvironment(command);
    case insPerformSecurityOperation:
        return performSecurityOperation(command);
    case insGetData:
        return getData(command);
    case insGetResponse:
        return getResponse(command);
    default:
        return word(sw::instructionNotSupported);
    }
}

std::string CardEmulator::withData(const CommandApdu& command, const std::string& data)
{
    // No data gives a bare success word.
    if (data.empty())
        return word(sw::success);
    if (protocol == Protocol::t0 && !command.data.empty())
    {
        // T=0 cannot send data back in the exchange that carried data.
        pendingResponse = data;
        // SW2 carries the byte count, and 256 or more becomes 00: 300 bytes give 61 00, 40 bytes
        // give 61 28.
        return word(static_cast<uint16_t>(0x6100 | (std::min<std::size_t>(data.size(), 256) & 0xFF)));
    }
    // When Le is smaller than the data, 6Cxx names the exact length to ask again with, and no data
    // is sent.
    if (command.hasLe && data.size() > command.expectedLength)
        return word(static_cast<uint16_t>(0x6C00 | (std::min<std::size_t>(data.size(), 256) & 0xFF)));
    return data + word(sw::success);
}

std::string CardEmulator::select(const CommandApdu& command)
{
    // P1 00 selects by file id; P2 04 asks for the FCP template, 0C for no response data.
    if (command.p1 != 0x00 || (command.p2 != 0x04 && command.p2 != 0x0C))
        return word(sw::incorrectParameters);
    // The id is two bytes, high byte first.
    if (command.data.size() != 2)
        return word(sw::wrongLength);
    const auto id =
        static_cast<uint16_t>((static_cast<uint8_t>(command.data[0]) << 8) | static_cast<uint8_t>(command.data[1]));

    // Where a file id may be found: the MF, the current DF, its children, its
    // parent and the parent's children.
    std::vector<uint16_t> directory = currentDirectory;
    std::vector<uint16_t> target;
    bool found = false;
    // The MF matches from anywhere; its path is the empty target.
    if (id == CardImage::masterFileId)
        found = true;
    else if (!directory.empty() && directory.back() == id)
    {
        target = directory;
        found = true;
    }
    else if (const CardFile* current = cardImage.find(directory); current != nullptr && current->child(id) != nullptr)
    {
        target = directory;
        target.push_back(id);
        found = true;
    }
    else if (!directory.empty())
    {
        // The parent path drops the last id; when the current DF sits directly under the MF,
        // parent is empty and find gives the MF, so its children are reachable too.
        std::vector<uint16_t> parent(directory.begin(), directory.end() - 1);
        if (!parent.empty() && parent.back() == id)
        {
            target = parent;
            found = true;
        }
        else if (cardImage.find(parent)->child(id) != nullptr)
        {
            target = parent;
            target.push_back(id);
            found = true;
        }
    }
    if (!found)
        return word(sw::fileNotFound);

    const CardFile* file = cardImage.find(target);
    // Selecting a DF makes it current and drops the current EF; selecting an EF makes its parent
    // the current DF and the EF the one READ BINARY reads.
    if (file->dedicated)
    {
        currentDirectory = target;
        currentFile = nullptr;
    }
    else
    {
        target.pop_back();
        currentDirectory = target;
        currentFile = file;
    }
    // With P2 0C the selection still takes effect, though no FCP is returned.
    if (command.p2 == 0x0C)
        return word(sw::success);

    // FCP: 80 holds an EF's size or 81 a DF's total of all EFs below it, 82 the descriptor (38 DF,
    // 01 EF), 83 the id; a 300-byte EF gives 62 0B 80 02 01 2C 82 01 01 83 02 and its id.
    const std::string size = bigEndian(file->totalSize());
    std::string content = tlv(file->dedicated ? "\x81" : "\x80", size);
    content += tlv("\x82", file->dedicated ? std::string("\x38", 1) : std::string("\x01", 1));
    content += tlv("\x83", command.data);
    // SELECT carries the file id as data, so under T=0 the FCP comes back through 61xx and GET
    // RESPONSE.
    return withData(command, tlv("\x62", content));
}

std::string CardEmulator::readBinary(const CommandApdu& command)
{
    // P1 bit 8 would mean a short EF identifier, which is refused; the offset is the remaining 15
    // bits of P1 and P2.
    if ((command.p1 & 0x80) != 0)
        return word(sw::incorrectParameters);
    // READ BINARY needs an Le and no data, and an EF chosen by SELECT.
    if (!command.data.empty() || !command.hasLe)
        return word(sw::wrongLength);
    if (currentFile == nullptr)
        return word(sw::noCurrentEf);
    const std::size_t offset = (static_cast<std::size_t>(command.p1) << 8) | command.p2;
    const std::string& bytes = currentFile->data;
    // An offset at or past the end fails; 100 bytes read at offset 90 with Le 20 return the last
    // 10 bytes with the end-of-file word.
    if (offset >= bytes.size())
        return word(sw::wrongOffset);
    const std::size_t available = bytes.size() - offset;
    if (available < command.expectedLength)
        return bytes.substr(offset) + word(sw::endOfFileReached);
    return bytes.substr(offset, command.expectedLength) + word(sw::success);
}

// The count of tries left goes in the low nibble of the failure word, capped at 15; at zero the
// blocked word is sent instead.
std::string CardEmulator::triesLeftWord() const
{
    if (cardImage.tryCounter <= 0)
        return word(sw::authenticationBlocked);
    return word(static_cast<uint16_t>(sw::verificationFailed | std::min(cardImage.tryCounter, 15)));
}

void CardEmulator::setTryCounter(int value)
{
    // Unchanged values are not persisted, so a match with a full counter writes nothing.
    if (value == cardImage.tryCounter)
        return;
    cardImage.tryCounter = value;
    if (persist)
        persist(cardImage);
}

std::string CardEmulator::verify(const CommandApdu& command)
{
    // Only reference 08, the fingerprint, exists.
    if (command.p2 != fingerprintReference)
        return word(sw::referenceNotFound);
    // No data with either no Le or a zero P3 counts as an empty body.
    const bool noData = command.data.empty() && (!command.hasLe || command.zeroP3);
    // P1 FF with an empty body clears verification, ending access to signing and deciphering.
    if (command.p1 == 0xFF)
    {
        if (!noData)
            return word(sw::wrongLength);
        verified = false;
        return word(sw::success);
    }
    if (command.p1 != 0x00)
        return word(sw::incorrectParameters);
    // P1 00 with an empty body reports status only: success when verified, else the tries left.
    if (noData)
        return verified ? word(sw::success) : triesLeftWord();
    // An Le without data is rejected.
    if (command.data.empty())
        return word(sw::wrongLength);
    return verifyFingerprint(command.data);
}

std::string CardEmulator::verifyFingerprint(const std::string& data)
{
    // 7F2E L { 81 L template }
    std::size_t position = 2;
    std::size_t outerLength = 0;
    std::size_t innerLength = 0;
    // Both lengths must end exactly at the end of data: 7F 2E 05 81 03 AA BB CC passes with the
    // 3-byte template AA BB CC, and any trailing byte fails.
    if (data.size() < 2 || static_cast<uint8_t>(data[0]) != 0x7F || static_cast<uint8_t>(data[1]) != 0x2E ||
        !readBerLength(data, position, outerLength) || position + outerLength != data.size() ||
        position >= data.size() || static_cast<uint8_t>(data[position++]) != 0x81 ||
        !readBerLength(data, position, innerLength) || position + innerLength != data.size() || innerLength == 0)
        return word(sw::incorrectData);
    const std::string presented = data.substr(position, innerLength);

    // With no enrolled template the reference is unknown and the counter is not touched; a blocked
    // card refuses before any comparison.
    if (cardImage.fingerTemplates.empty())
        return word(sw::referenceNotFound);
    if (cardImage.tryCounter <= 0)
        return word(sw::authenticationBlocked);
    // The presented template must equal one enrolled template byte for byte.
    const bool match = std::find(cardImage.fingerTemplates.begin(), cardImage.fingerTemplates.end(), presented) !=
                       cardImage.fingerTemplates.end();
    if (match)
    {
        verified = true;
        // A match restores the counter to tryLimit.
        setTryCounter(cardImage.tryLimit);
        return word(sw::success);
    }
    verified = false;
    // A miss costs one try: from 3 the answer reports 2; from 1 it reports 0, and later attempts
    // get the blocked word.
    setTryCounter(cardImage.tryCounter - 1);
    return word(static_cast<uint16_t>(sw::verificationFailed | std::min(cardImage.tryCounter, 15)));
}

const RsaKey* CardEmulator::privateKey(int reference) const
{
    // Results are cached per reference, including null for a key that does not decode or is
    // unusable, so no key is decoded twice.
    auto found = privateKeys.find(reference);
    if (found == privateKeys.end())
    {
        const CardKey* cardKey = cardImage.key(reference);
        if (cardKey == nullptr)
            return nullptr;
        // The same text read for another card, or for this one made again from its file, is decoded once.
        auto key = RsaKey::sharedFromPrivatePem(cardKey->privateKeyPem);
        if (key != nullptr && !key->usableOnCard())
            key.reset();
        found = privateKeys.emplace(reference, std::move(key)).first;
    }
    return found->second.get();
}

const RsaKey* CardEmulator::usableKey(uint8_t templateTag) const
{
    // MANAGE SECURITY ENVIRONMENT must have set this template with algorithm 11; the default -1
    // fails.
    if (environment.templateTag != templateTag || environment.algorithm != supportedAlgorithm)
        return nullptr;
    return privateKey(environment.keyReference);
}

std::string CardEmulator::manageSecurityEnvironment(const CommandApdu& command)
{
    // P1 must be 41; P2 picks the signature (B6) or decipherment (B8) template.
    if (command.p1 != 0x41 || (command.p2 != signatureTemplate && command.p2 != deciphermentTemplate))
        return word(sw::incorrectParameters);
    Environment next;
    next.templateTag = command.p2;
    const std::string& data = command.data;
    std::size_t position = 0;
    // The body is a run of tag, length 01, value: 80 01 11 84 01 02 sets algorithm 11 and key 2; a
    // repeated tag keeps its last value, and any other tag or length fails.
    while (position < data.size())
    {
        if (position + 2 > data.size())
            return word(sw::incorrectData);
        const auto tag = static_cast<uint8_t>(data[position]);
        const auto length = static_cast<uint8_t>(data[position + 1]);
        position += 2;
        if (length != 1 || position + 1 > data.size())
            return word(sw::incorrectData);
        const int value = static_cast<uint8_t>(data[position++]);
        if (tag == 0x80)
            next.algorithm = value;
        else if (tag == 0x84)
            next.keyReference = value;
        else
            return word(sw::incorrectData);
    }
    // A tag left out stays -1 and passes here, but makes usableKey fail later.
    if (next.keyReference >= 0 && cardImage.key(next.keyReference) == nullptr)
        return word(sw::referenceNotFound);
    if (next.algorithm >= 0 && next.algorithm != supportedAlgorithm)
        return word(sw::incorrectData);
    // The environment is replaced only after the whole body checks out; a failing command keeps
    // the previous one.
    environment = next;
    return word(sw::success);
}

std::string CardEmulator::performSecurityOperation(const CommandApdu& command)
{
    // P1 P2 9E 9A compute a signature, 80 86 decipher.
    const bool sign = command.p1 == 0x9E && command.p2 == 0x9A;
    const bool decipher = command.p1 == 0x80 && command.p2 == 0x86;
    if (!sign && !decipher)
        return word(sw::incorrectParameters);
    // Checks run as length, then verification, then key, so an unverified session is refused
    // before any key problem shows.
    if (command.data.empty())
        return word(sw::wrongLength);
    if (!verified)
        return word(sw::securityStatusNotSatisfied);
    const RsaKey* key = usableKey(sign ? signatureTemplate : deciphermentTemplate);
    if (key == nullptr)
        return word(sw::conditionsNotSatisfied);

    const auto keySize = static_cast<std::size_t>(key->sizeInBytes());
    std::string result;
    if (sign)
    {
        // PKCS #1 v1.5 padding takes 11 bytes, so a 2048-bit key of 256 bytes signs at most 245
        // bytes of prepared input.
        if (command.data.size() > keySize - pkcs1Overhead)
            return word(sw::wrongLength);
        if (!key->signRaw(command.data, result))
            return word(sw::noPreciseDiagnosis);
    }
    else
    {
        // The cryptogram follows a padding-indicator byte that must be 00, so a 256-byte key needs
        // 257 bytes of data.
        if (command.data.size() != keySize + 1)
            return word(sw::wrongLength);
        if (command.data[0] != '\0' || !key->decrypt(command.data.substr(1), result))
            return word(sw::incorrectData);
    }
    // Data was sent, so under T=0 the result is fetched with GET RESPONSE.
    return withData(command, result);
}

std::string CardEmulator::getData(const CommandApdu& command)
{
    if (!command.data.empty())
        return word(sw::wrongLength);
    // Tag 9F7F answers with the header 9F 7F 2A and the 42 bytes the image checks on load.
    if (command.p1 == 0x9F && command.p2 == 0x7F)
    {
        if (cardImage.productionLifeCycleData.empty())
            return word(sw::referenceNotFound);
        return withData(command, std::string("\x9F\x7F\x2A", 3) + cardImage.productionLifeCycleData);
    }
    // P1 01 P2 08 returns the number of enrolled templates as one byte.
    if (command.p1 == 0x01 && command.p2 == fingerprintReference)
    {
        const auto count = static_cast<char>(std::min<std::size_t>(cardImage.fingerTemplates.size(), 255));
        return withData(command, std::string(1, count));
    }
    return word(sw::referenceNotFound);
}

std::string CardEmulator::getResponse(const CommandApdu& command)
{
    if (command.p1 != 0 || command.p2 != 0)
        return word(sw::incorrectParameters);
    if (!command.hasLe || !command.data.empty())
        return word(sw::wrongLength);
    // GET RESPONSE without parked data is refused.
    if (pendingResponse.empty())
        return word(sw::conditionsNotSatisfied);
    // Each call hands out at most Le bytes: with 300 parked and Le 256, 256 bytes come back with
    // 61 2C for the remaining 44.
    const std::size_t count = std::min<std::size_t>(command.expectedLength, pendingResponse.size());
    std::string data = pendingResponse.substr(0, count);
    pendingResponse.erase(0, count);
    if (pendingResponse.empty())
        return data + word(sw::success);
    return data + word(static_cast<uint16_t>(0x6100 | (std::min<std::size_t>(pendingResponse.size(), 256) & 0xFF)));
}
} // namespace kvcardkit
