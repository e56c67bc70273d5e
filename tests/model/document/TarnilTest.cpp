#include "DocumentTestSupport.h"

#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/EncryptedItem.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

using namespace kvdoc;
using namespace doctest;

namespace
{
/** The plain token key of a token, opened with the private half of the key pair. */
std::string openTokenKey(const CompositeItem& token, const TestKeyPair& keys)
{
    const auto& key = dynamic_cast<const EncryptedItem&>(token.findChild("Key"));
    EXPECT_EQ(key.marker, ItemMarker_Encrypted);
    EXPECT_EQ(key.valueType(), ValueType_Binary);
    return keys.decrypt(key.value);
}

/** The real content cipher, except that it will not hand out its credential. */
class CredentialRefusingCipher : public AES_Encryption
{
public:
    int getCredential(std::string&) override
    {
        lastError = "AES_128_CBC getCredential failure - refused";
        return 2;
    }
};

std::string digestOfContent(CompositeItem& document)
{
    RIPEMD160_HashAlgorithm digest;
    EXPECT_EQ(digest.hashInit(), 1);
    document.hashChild(digest, "Doc%Content");
    std::string value;
    EXPECT_EQ(digest.hashFinal(value), 1);
    return value;
}
} // namespace

TEST(Tarnil, StoredBytesReadBackToTheSameBytes)
{
    auto document = newDocument("Some text of the contract.\r\n\tEnd.");
    std::string first;
    const std::size_t length = document->serialize(first);
    EXPECT_EQ(length, first.size());
    EXPECT_EQ(first.rfind("{Doc%Content#CB ", 0), 0u) << "no item for the root";
    // The room reserved before writing covers what is written, encrypted parts included.
    EXPECT_GE(document->valueBytesBound(), first.size());

    auto copy = reread(*document);
    std::string second;
    copy->serialize(second);
    EXPECT_EQ(second, first);
    std::string again;
    document->serialize(again);
    EXPECT_EQ(again, first);
    // An empty buffer with room enough takes the same bytes in place.
    std::string roomy;
    roomy.reserve(first.size() + 4096);
    const char* const storage = roomy.data();
    document->serialize(roomy);
    EXPECT_EQ(roomy, first);
    EXPECT_EQ(roomy.data(), storage);

    // Everything the document is made of, read back.
    const auto& mainPart = copy->getChildAs<CompositeItem>("Doc%Content").getChildAs<CompositeItem>("MainPart");
    EXPECT_EQ(mainPart.getText("Label"), u"MainDocument");
    EXPECT_EQ(mainPart.getText("Syntax"), u"TXT/UTF-8");
    EXPECT_EQ(mainPart.findChild("Body").marker, ItemMarker_Encrypted);
    const auto& order = copy->getChildAs<CompositeItem>("Snd%ServiceOrder");
    EXPECT_EQ(order.getText("Subject"), u"Subject");
    EXPECT_EQ(order.getText("DocType"), u"Contract");
    EXPECT_EQ(order.getText("Reference"), u"REF-1");
    EXPECT_EQ(order.getChildAs<CompositeItem>("VersionTag").getInteger("Version"), 1);
    EXPECT_FALSE(copy->getChildAs<CompositeItem>("Local%Journal").getDateTime("DateDocumentCreated").isNull());
    const auto& self = copy->getChildAs<CompositeItem>("Local%Token");
    EXPECT_EQ(self.getText("Owner"), u"1.2.3.4.5");
    EXPECT_EQ(self.getText("Context"), u"EditorSelf");
    EXPECT_FALSE(self.contains("Text"));
    const auto& group = copy->getChildAs<CompositeItem>("Snd%Token");
    EXPECT_EQ(group.getText("Owner"), u"8.0.0.0.1");
    EXPECT_EQ(group.getText("Context"), u"EditorAuthenticationGroup");
    EXPECT_EQ(copy->getChildAs<CompositeItem>("Local%Note").getText("Owner"), u"*");

    // A clone is a plain composite, not a document.
    auto clone = document->clone();
    EXPECT_EQ(dynamic_cast<Tarnil*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getTag(), "KVX");
}

TEST(Tarnil, TokenKeysOpenTheContent)
{
    const std::string content = "%PDF-1.7 not really a PDF, but it starts like one";
    RIPEMD160_HashAlgorithm digest;
    AES_Encryption contentCipher;
    auto selfKey = TestKeyPair::editor().cipher(u"1.2.3.4.5");
    auto groupKey = TestKeyPair::group().cipher(u"8.0.0.0.1");
    Tarnil document(content, u"S", digest, contentCipher, *selfKey, *groupKey, u"", u"", u"", "", u"");
    std::string credential;
    contentCipher.getCredential(credential);

    auto copy = reread(document);
    const std::string editorKey = openTokenKey(copy->getChildAs<CompositeItem>("Local%Token"), TestKeyPair::editor());
    const std::string groupKeyBytes = openTokenKey(copy->getChildAs<CompositeItem>("Snd%Token"), TestKeyPair::group());
    ASSERT_EQ(editorKey.size(), 52u);
    EXPECT_EQ(groupKeyBytes, editorKey);
    EXPECT_EQ(editorKey.substr(0, 20), digestOfContent(*copy));
    EXPECT_EQ(editorKey.substr(20), credential);

    // Bytes 20 to 51 open the body.
    AES_Encryption reader;
    ASSERT_EQ(reader.setCredential(editorKey.substr(20)), 1);
    auto& mainPart = copy->getChildAs<CompositeItem>("Doc%Content").getChildAs<CompositeItem>("MainPart");
    EXPECT_EQ(mainPart.getDecrypted(reader, "Body")->value, content);
    EXPECT_EQ(mainPart.getText("Syntax"), u"PDF/A2");
}

TEST(Tarnil, ContentSyntaxTable)
{
    struct Case
    {
        std::string content;
        std::u16string documentType;
        std::u16string syntax;
    };
    const Case cases[] = {
        { "a", u"", u"TXT/UTF-8" },
        { "%PDF", u"", u"TXT/UTF-8" },
        { "%PDF-", u"", u"PDF/A2" },
        { "%PDF-1.4\n\x00\x01", u"", u"PDF/A2" },
        { std::string("a\0b", 3), u"", u"BINARY" },
        { "tab\there\r\nline", u"", u"TXT/UTF-8" },
        { "vertical\vtab", u"", u"BINARY" },
        { "form\ffeed", u"", u"BINARY" },
        { "caf\xc3\xa9 and Latin-1 caf\xe9\x7f", u"", u"TXT/UTF-8" },
        { "%PDF-1.4", u"file:", u"PDF/A2" },
        { "%PDF-1.4", u"file:report.pdf", u"BINARY" },
        { "plain", u"file:x", u"BINARY" },
        { "%PDF-1.4", u"File:report.pdf", u"PDF/A2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(Tarnil::contentSyntax(c.content, c.documentType), c.syntax);
    }
}

TEST(Tarnil, ContentSyntaxFindsOneByteAnywhereInALongText)
{
    // Lengths around the 16-byte lanes and the 4 KiB blocks the scan takes, the stray byte at every place that
    // divides them: first, last of a lane or block, first of the next, in the tail after the last whole lane.
    for (const std::size_t size : { std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(4095),
                                    std::size_t(4096), std::size_t(4097), std::size_t(4096 * 3 + 37) })
    {
        std::string text(size, ' ');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = "ab\t\n\r\x7f\xc3\xa9~ "[i % 10];
        EXPECT_EQ(Tarnil::contentSyntax(text, u""), u"TXT/UTF-8") << size;
        for (const std::size_t at : { std::size_t(0), std::size_t(15), std::size_t(16), std::size_t(4095),
                                      std::size_t(4096), size / 16 * 16, size - 1 })
        {
            if (at >= size)
                continue;
            for (const char stray : { '\0', '\x1f', '\v' })
            {
                std::string binary = text;
                binary[at] = stray;
                EXPECT_EQ(Tarnil::contentSyntax(binary, u""), u"BINARY")
                    << "size " << size << ", byte " << int(stray) << " at " << at;
            }
        }
    }
}

TEST(Tarnil, DefaultsOfANewDocument)
{
    auto first = newDocument();
    auto second = newDocument("x", u"", u"My note", u"Imported");
    const auto& note = first->getChildAs<CompositeItem>("Local%Note");
    const std::u16string text = note.getText("Text");
    EXPECT_EQ(text.rfind(u"Edited: ", 0), 0u);
    EXPECT_EQ(text.size(), 8u + 16u);
    EXPECT_EQ(note.getText("Context"), u"Create Kavro Document");
    EXPECT_EQ(second->getChildAs<CompositeItem>("Local%Note").getText("Text"), u"My note");
    EXPECT_EQ(second->getChildAs<CompositeItem>("Local%Note").getText("Context"), u"Imported");

    const std::u16string id = first->getChildAs<CompositeItem>("Snd%ServiceOrder").getText("PreSubmissionUID");
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    EXPECT_NE(second->getChildAs<CompositeItem>("Snd%ServiceOrder").getText("PreSubmissionUID"), id);

    RIPEMD160_HashAlgorithm digest;
    AES_Encryption cipher;
    auto key = TestKeyPair::editor().cipher(u"1.2.3.4.5");
    Tarnil given("x", u"", digest, cipher, *key, *key, u"", u"", u"", "PS-\xc3\xa9", u"");
    EXPECT_EQ(given.getChildAs<CompositeItem>("Snd%ServiceOrder").getText("PreSubmissionUID"), u"PS-\u00e9");
}

TEST(Tarnil, RefusedCreations)
{
    RIPEMD160_HashAlgorithm digest;
    AES_Encryption cipher;
    auto key = TestKeyPair::editor().cipher(u"1.2.3.4.5");
    try
    {
        Tarnil document("", u"", digest, cipher, *key, *key, u"", u"", u"", "", u"");
        FAIL() << "empty content accepted";
    }
    catch (const keInvalidOperation& failure)
    {
        EXPECT_STREQ(failure.what(), "kvdoc::keInvalidOperation[002]: kvdoc library function 'Tarnil()' invoked with "
                                     "invalid argument [content]: 'cannot be empty'\n");
    }

    // A digest that cannot open or finish must not yield a document with a short token key.
    for (bool failInit : { true, false })
    {
        SCOPED_TRACE(failInit);
        FailingDigest broken(failInit);
        try
        {
            Tarnil document("content", u"", broken, cipher, *key, *key, u"", u"", u"", "", u"");
            ADD_FAILURE() << "document made with a failing digest";
        }
        catch (const keSystemError& failure)
        {
            EXPECT_EQ(failure.getCode(), 307);
            EXPECT_NE(std::string(failure.what()).find("FAILING_DIGEST"), std::string::npos);
        }
    }

    // A content cipher that gives no credential.
    CredentialRefusingCipher refusing;
    try
    {
        Tarnil document("content", u"", digest, refusing, *key, *key, u"", u"", u"", "", u"");
        FAIL() << "document made without a credential";
    }
    catch (const keSecurityBreach& failure)
    {
        EXPECT_STREQ(failure.what(), "kvdoc::keSecurityBreach[604]: the cryptographic token 'AES_128_CBC' is invalid - "
                                     "'AES_128_CBC getCredential failure - refused'\n");
    }
}

// The content's cipher text made at its place in the stored form's room gives
// the very bytes the writer gives the same document, whatever the syntax
// found (a binary content is found so only once the cipher has read it all).
TEST(Tarnil, ContentEncryptedAtItsPlaceInTheStoredFormGivesTheWritersBytes)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::u16string documentType;
        std::u16string syntax;
    };
    const std::size_t large = (std::size_t(3) << 20) + 5;
    std::string binary(large, 'b');
    binary[large / 2] = '\x01';
    const Case cases[] = {
        { "a short text", "Some text of the contract.\r\n\tEnd.", u"Contract", u"TXT/UTF-8" },
        { "a large text", std::string(large, 't'), u"Contract", u"TXT/UTF-8" },
        { "a large binary content", binary, u"Contract", u"BINARY" },
        { "a PDF", "%PDF-1.7 and the rest", u"Contract", u"PDF/A2" },
        { "a file", std::string(large, 'f'), u"file:scan.tif", u"BINARY" },
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        RIPEMD160_HashAlgorithm digest;
        AES_Encryption contentCipher;
        auto selfKey = TestKeyPair::editor().cipher(u"1.2.3.4.5");
        auto groupKey = TestKeyPair::group().cipher(u"8.0.0.0.1");
        std::string room;
        room.reserve(each.content.size() + 64 * 1024);
        const char* const storage = room.data();
        Tarnil document(each.content, u"Subject", digest, contentCipher, *selfKey, *groupKey, each.documentType,
                        u"REF-1", u"", std::string(), u"", &room);
        EXPECT_TRUE(room.empty());

        // The body is a view of the room's own bytes: the cipher text is held once.
        const auto& body = dynamic_cast<const EncryptedItem&>(
            document.getChildAs<CompositeItem>("Doc%Content").getChildAs<CompositeItem>("MainPart").findChild("Body"));
        ASSERT_TRUE(body.viewsLentBytes());
        EXPECT_GE(body.valueView().data(), room.data());
        EXPECT_LE(body.valueView().data() + body.valueView().size(), room.data() + room.capacity());

        // First into a string of its own, which the writer fills by copying; the room's is the last write.
        std::string written;
        document.serialize(written);
        auto copy = reread(document);
        document.serialize(room);
        EXPECT_EQ(room.data(), storage) << "written in the room";
        EXPECT_TRUE(written == room) << "the form written in the room differs from the writer's";

        auto& mainPart = copy->getChildAs<CompositeItem>("Doc%Content").getChildAs<CompositeItem>("MainPart");
        EXPECT_EQ(mainPart.getText("Syntax"), each.syntax);
        AES_Encryption reader;
        std::string credential;
        contentCipher.getCredential(credential);
        ASSERT_EQ(reader.setCredential(credential), 1);
        EXPECT_TRUE(mainPart.getDecrypted(reader, "Body")->value == each.content);
    }
}
