#include "model/document/Tarnil.h"

#include "model/base/ByteCodecs.h"
#include "model/base/LargeBuffer.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Token.h"
#include "model/document/TokenKey.h"
#include "model/document/VersionTag.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/EncryptedItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/TextItem.h"
#include "model/items/WritePlan.h"
#include "security/crypto/EncryptionAlgorithm.h"
#include "security/crypto/HashAlgorithm.h"
#include "security/crypto/SecureRandom.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <typeinfo>

namespace kvdoc
{
namespace
{
constexpr int preSubmissionIdBytes = 16;

const char* const hashFailureFormat = "the hash algorithm '%s' failed at offset '%u' while handling Item '%s' - '%s'";

/** 1 when the byte is neither printable, a line feed, a carriage return nor a tab. */
unsigned char unprintable(unsigned char byte)
{
    return static_cast<unsigned char>((byte < 0x20) & (byte != '\t') & (byte != '\n') & (byte != '\r'));
}

// Thirty-two bytes tested at once, in one instruction each where the processor has AVX2: the compiler left the
// byte loop unvectorised, and at a gigabyte that scan cost more than a tenth of the whole creation. Signed lanes: a
// byte below 0x20, its top bit flipped, is below -0x60, which one signed comparison tells (an unsigned one takes
// three instructions).
typedef signed char TarnilByteLanes __attribute__((vector_size(32)));

/** True when no byte of [bytes, bytes + size) is unprintable; whole 4 KiB blocks, no early exit inside one. */
__attribute__((always_inline)) inline bool printableTextScan(const unsigned char* bytes, std::size_t size)
{
    constexpr std::size_t lanes = sizeof(TarnilByteLanes);
    constexpr std::size_t blockSize = 4096;
    const TarnilByteLanes none = {};
    const TarnilByteLanes topBit = none + static_cast<signed char>(-0x80);
    const TarnilByteLanes spaceFlipped = none + static_cast<signed char>(0x20 - 0x80);
    const TarnilByteLanes tab = none + '\t';
    const TarnilByteLanes lineFeed = none + '\n';
    const TarnilByteLanes carriageReturn = none + '\r';
    std::size_t start = 0;
    for (; start + lanes <= size; start += blockSize)
    {
        const std::size_t end = std::min(size, start + blockSize) / lanes * lanes;
        TarnilByteLanes found = none;
        for (std::size_t i = start; i < end; i += lanes)
        {
            TarnilByteLanes chunk;
            std::memcpy(&chunk, bytes + i, lanes);
            const TarnilByteLanes control = TarnilByteLanes((chunk ^ topBit) < spaceFlipped);
            const TarnilByteLanes whiteSpace =
                TarnilByteLanes((chunk == tab) | (chunk == lineFeed) | (chunk == carriageReturn));
            found |= control & ~whiteSpace;
        }
        std::uint64_t quarters[4];
        std::memcpy(quarters, &found, sizeof quarters);
        if ((quarters[0] | quarters[1] | quarters[2] | quarters[3]) != 0)
            return false;
        if (end < start + blockSize)
        {
            start = end;
            break;
        }
    }
    unsigned char found = 0;
    for (std::size_t i = start; i < size; ++i)
        found |= unprintable(bytes[i]);
    return found == 0;
}

bool printableTextPlain(const unsigned char* bytes, std::size_t size)
{
    return printableTextScan(bytes, size);
}

__attribute__((target("avx2"))) bool printableTextAvx2(const unsigned char* bytes, std::size_t size)
{
    return printableTextScan(bytes, size);
}

/**
    The scan the processor runs best, chosen at the first call rather than by the loader: a function the loader
    resolves runs before the sanitizers' runtimes are set up, which the checking builds do not survive.
*/
bool isPrintableText(const unsigned char* bytes, std::size_t size)
{
    static const auto scan = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &printableTextAvx2 : &printableTextPlain;
    }();
    return scan(bytes, size);
}

/** The syntax that the document type or the content's first bytes fix; null when every byte must be looked at. */
const char16_t* syntaxBeforeScan(const std::string& content, const std::u16string& documentType)
{
    static const std::u16string filePrefix = u"file:";
    if (documentType.size() > filePrefix.size() && documentType.compare(0, filePrefix.size(), filePrefix) == 0)
        return u"BINARY";
    if (content.compare(0, 5, "%PDF-") == 0)
        return u"PDF/A2";
    return nullptr;
}

/**
    Where the body's cipher text of cipherLength bytes goes in the stored
    form of a document whose first child is documentContent: the writer
    rehearses the form up to the body, which views room's memory meanwhile
    (never read). npos when the writer puts the body elsewhere.
*/
std::size_t tarnilBodyPlace(const CompositeItem& documentContent, EncryptedItem& body, const std::string& room,
                            std::size_t cipherLength)
{
    body.viewBytes(std::string_view(room.data(), cipherLength));
    const std::size_t place =
        offsetOfValueWritten(room.data(),
                             [&documentContent](std::string& out)
                             {
                                 const WritePlan plan(documentContent);
                                 appendSerializedItem(out, documentContent, processDocumentSchema());
                             });
    body.viewBytes(std::string_view());
    return place;
}

std::unique_ptr<CompositeItem> newContent(const std::string& content, const std::u16string& documentType,
                                          kvinterfaces::EncryptionAlgorithm& contentCipher, std::string* room)
{
    // The content goes straight into the encrypted "Body": no plain copy of
    // it is made, which keeps a large content from being held twice.
    auto bodyItem = std::make_unique<EncryptedItem>();
    EncryptedItem& body = *bodyItem;
    body.setTag("Body");
    body.originalValueType = ValueType_Binary;
    const char16_t* syntax = syntaxBeforeScan(content, documentType);
    bool printable = true;
    // Each piece is looked at as the cipher reads it, still in the cache: no pass of its own over the content.
    std::function<void(std::string_view)> scan;
    if (syntax == nullptr)
        scan = [&printable](std::string_view piece) {
            printable =
                printable && isPrintableText(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        };

    // Until the scan has told, the syntax is the longest it can give: the body's place is then at least as far as
    // where it goes.
    auto syntaxItem = std::make_unique<TextItem>("Syntax", std::u16string(syntax != nullptr ? syntax : u"TXT/UTF-8"));
    TextItem& syntaxText = *syntaxItem;
    auto mainPart = std::make_unique<CompositeItem>("MainPart");
    mainPart->addChild(std::make_unique<TextItem>("Label", u"MainDocument"));
    mainPart->addChild(std::move(syntaxItem));
    mainPart->addChild(std::move(bodyItem));
    auto documentContent = std::make_unique<CompositeItem>("Doc%Content");
    documentContent->addChild(std::move(mainPart));

    const std::size_t cipherLength = room != nullptr ? contentCipher.encryptedLength(content.size()) : 0;
    const std::size_t place =
        cipherLength > 0 ? tarnilBodyPlace(*documentContent, body, *room, cipherLength) : std::string::npos;
    if (place == std::string::npos)
    {
        encryptItemBytes(contentCipher, "Body", content, body.value, scan);
    }
    else
    {
        encryptItemBytesAfter(contentCipher, "Body", content, *room, place, scan);
        body.viewBytes(std::string_view(room->data() + place, room->size() - place));
        // A cipher that gave another length than it said would put the rest of the form elsewhere.
        if (room->size() != place + cipherLength)
            body.ownValue();
        room->clear();
    }
    if (syntax == nullptr)
        syntaxText.value = printable ? u"TXT/UTF-8" : u"BINARY";
    return documentContent;
}

std::u16string newPreSubmissionId()
{
    unsigned char bytes[preSubmissionIdBytes];
    kvutils::secureRandomFill(bytes, preSubmissionIdBytes);
    return kvutils::fromUtf8(kvutils::hexEncode(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)));
}

std::u16string nowShort()
{
    kvutils::GeoDateTime now;
    now.setNow();
    return kvutils::fromUtf8(now.formatShort());
}
} // namespace

Tarnil::Tarnil() : CompositeItem("KVX") {}

Tarnil::Tarnil(const char* rootTag) : CompositeItem(rootTag) {}

Tarnil::Tarnil(const std::string& content, const std::u16string& subject, kvinterfaces::HashAlgorithm& digest,
               kvinterfaces::EncryptionAlgorithm& contentCipher, kvinterfaces::EncryptionAlgorithm& selfKeyCipher,
               kvinterfaces::EncryptionAlgorithm& groupKeyCipher, const std::u16string& documentType,
               const std::u16string& reference, const std::u16string& noteText, const std::string& preSubmissionId,
               const std::u16string& creationContext, std::string* storedFormRoom)
    : CompositeItem("KVX")
{
    if (content.empty())
        throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'", "Tarnil()",
                                 "content", "cannot be empty");

    addChild(newContent(content, documentType, contentCipher, storedFormRoom));

    // A digest that cannot be opened or finished would give every reader a
    // token key of the wrong length, and nobody could open the document.
    if (digest.hashInit() != 1)
        throw keSystemError(307, hashFailureFormat, digest.getName().c_str(), 0u, "Doc%Content",
                            digest.getLastError().c_str());
    hashDocumentContent(digest);
    std::string contentDigest;
    if (digest.hashFinal(contentDigest) != 1 || contentDigest.empty())
        throw keSystemError(307, hashFailureFormat, digest.getName().c_str(), 0u, "Doc%Content",
                            digest.getLastError().c_str());
    const TokenKey tokenKey(contentDigest, contentCipher);

    auto serviceOrder = std::make_unique<CompositeItem>("Snd%ServiceOrder");
    serviceOrder->addChild(std::make_unique<VersionTag>());
    serviceOrder->addChild(std::make_unique<TextItem>(
        "PreSubmissionUID", preSubmissionId.empty() ? newPreSubmissionId() : kvutils::fromUtf8(preSubmissionId)));
    serviceOrder->addChild(std::make_unique<TextItem>("Subject", subject));
    serviceOrder->addChild(std::make_unique<TextItem>("DocType", documentType));
    serviceOrder->addChild(std::make_unique<TextItem>("Reference", reference));
    addChild(std::move(serviceOrder));

    auto journal = std::make_unique<CompositeItem>("Local%Journal");
    journal->addChild(std::make_unique<VersionTag>());
    journal->addChild(std::make_unique<DateTimeItem>("DateDocumentCreated"));
    addChild(std::move(journal));

    addChild(std::make_unique<Token>("Local%Token", u"", u"EditorSelf", selfKeyCipher.getOwnerUID(),
                                     tokenKey.encryptFor(selfKeyCipher), 0));
    addChild(std::make_unique<Token>("Snd%Token", u"", u"EditorAuthenticationGroup", groupKeyCipher.getOwnerUID(),
                                     tokenKey.encryptFor(groupKeyCipher), 0));
    addChild(std::make_unique<Token>(
        "Local%Note", noteText.empty() ? u"Edited: " + nowShort() : noteText,
        creationContext.empty() ? std::u16string(u"Create Kavro Document") : creationContext, u"*", nullptr, 0));
}

std::unique_ptr<Item> Tarnil::clone() const
{
    return CompositeItem::clone();
}

std::size_t Tarnil::serialize(std::string& out) const
{
    // A buffer reserved this large never grows, so a large document is not held twice while it is written.
    // The plan finds it on the walk that also prepares the length fields of the large parts.
    const WritePlan plan(*this);
    const std::size_t estimate = plan.sizeBound() > 0 ? plan.valueSizeBound() : valueBytesBound();
    if (out.empty() && out.capacity() >= estimate)
    {
        try
        {
            appendValueBytes(out, processDocumentSchema());
        }
        catch (...)
        {
            out.clear();
            throw;
        }
        return out.size();
    }
    std::string bytes;
    reserveLargeBuffer(bytes, estimate);
    appendValueBytes(bytes, processDocumentSchema());
    out = std::move(bytes);
    return out.size();
}

void Tarnil::hashDocumentContent(kvinterfaces::HashAlgorithm& digest)
{
    // The content's bytes go to the digest in pieces: a large content is not copied for it.
    getChildAs<CompositeItem>("Doc%Content").hashValue(digest);
}

std::u16string Tarnil::contentSyntax(const std::string& content, const std::u16string& documentType)
{
    if (const char16_t* syntax = syntaxBeforeScan(content, documentType))
        return syntax;
    return isPrintableText(reinterpret_cast<const unsigned char*>(content.data()), content.size()) ? u"TXT/UTF-8"
                                                                                                   : u"BINARY";
}

bool Tarnil::isDefinitive() const
{
    return contains("Doc%Journal") || contains("Snd%SenderSeal");
}
} // namespace kvdoc
