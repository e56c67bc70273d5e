/*
 * Tests encryption, decryption and hashing of item values. RecordingCipher and RecordingDigest
 * show call order, block sizes and injected failures; AES_Encryption and RIPEMD160_HashAlgorithm
 * run the same code paths with real algorithms. encryptItemBytes feeds data to the cipher in
 * blocks of getBlockSize and reports where a failure happened. EncryptedItem holds cipher bytes
 * under the '*' marker together with the original value type. CompositeItem's encryptChild,
 * decryptChild, getDecrypted and hashChild act on a child by tag. Decrypted plain text carries a
 * mark that makes serialization refuse it, while digests and selections can still read it.
 */
#include "FakeCryptoAlgorithms.h"
#include "ItemTestSupport.h"

#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DateTimeRangeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemWriter.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <gtest/gtest.h>

using namespace kvdoc;
using tarniltest::failureOf;
using tarniltest::messageOf;
using tarniltest::RecordingCipher;
using tarniltest::RecordingDigest;

namespace
{
// Mirrors RecordingCipher's byte flip so expected cipher bytes can be built: flipped(plain) + "~~"
// is what it encrypts to.
std::string flipped(const std::string& bytes)
{
    std::string out;
    for (char byte : bytes)
    {
        out += static_cast<char>(~byte);
    }
    return out;
}

// Data length, cipher block size, and the size each Update call is expected to receive.
struct BlockCase
{
    std::size_t length;
    int blockSize;
    std::vector<std::size_t> updates;
};

TEST(ItemEncryption, DataGoesInBlocksOfTheCipherSize)
{
    // 16385 bytes at 16384 give updates of 16384 and 1; 5 bytes at block size 2 give 2, 2 and 1; 0
    // bytes give no Update at all.
    const BlockCase cases[] = {
        { 0, 16384, {} },      { 1, 16384, { 1 } },        { 16384, 16384, { 16384 } }, { 16385, 16384, { 16384, 1 } },
        { 5, 2, { 2, 2, 1 } }, { 234, 117, { 117, 117 } },
    };
    for (const auto& testCase : cases)
    {
        RecordingCipher cipher;
        cipher.blockSize = testCase.blockSize;
        const std::string data(testCase.length, 'd');
        // out starts non-empty to show that it is replaced, not appended to.
        std::string out = "previous";
        encryptItemBytes(cipher, "Body", data, out);
        EXPECT_EQ(cipher.updateSizes, testCase.updates) << testCase.length;
        EXPECT_EQ(cipher.calls.front(), "encryptInit");
        EXPECT_EQ(cipher.calls.back(), "encryptFinal");
        // One Init and one Final around the Updates, so the total is updates + 2.
        EXPECT_EQ(cipher.calls.size(), testCase.updates.size() + 2);
        EXPECT_EQ(out, flipped(data) + "~~");
    }
}

TEST(ItemEncryption, DataAndOutMayBeOneString)
{
    RecordingCipher cipher;
    cipher.blockSize = 3;
    std::string text = "in place";
    // Passing one string as both input and output must still give the flipped input.
    encryptItemBytes(cipher, "Body", text, text);
    EXPECT_EQ(text, flipped("in place") + "~~");
}

// Settings for RecordingCipher plus the expected outcome. codeText holds the last two digits of
// the 3xx code, and offsetOrNone is the offset text in the message, empty where the message has
// none.
struct FailureCase
{
    const char* name;
    std::size_t length;
    int initResult;
    int failingUpdate;
    int updateFailure;
    int finalResult;
    int blockSize;
    std::string codeText;
    std::string offsetOrNone;
};

/** Encryption and decryption failures with the offsets they report. */
const FailureCase failureCases[] = {
    { "third update fails", 3 * 16384 + 10, 1, 3, 0, 1, 16384, "05", "32768" },
    { "first update fails", 100, 1, 1, 0, 1, 16384, "05", "0" },
    { "update answers 2", 100, 1, 1, 2, 1, 16384, "03", "" },
    { "final fails", 40000, 1, 0, 0, 0, 16384, "05", "40000" },
    { "final answers 2", 40000, 1, 0, 0, 2, 16384, "03", "" },
    { "init fails", 10, 2, 0, 0, 1, 16384, "04", "" },
    { "no usable block size", 10, 1, 0, 0, 1, 0, "05", "0" },
};

// Applies every failure setting, block size included, to the fake cipher.
void configure(RecordingCipher& cipher, const FailureCase& testCase)
{
    cipher.initResult = testCase.initResult;
    cipher.failingUpdate = testCase.failingUpdate;
    cipher.updateFailure = testCase.updateFailure;
    cipher.finalResult = testCase.finalResult;
    cipher.blockSize = testCase.blockSize;
}

// "03" (an Update or Final answered 2) reads as missed initialization, and "04" as a failed Init.
// Any other code is 305 for encryption or 306 for decryption, with an offset.
std::string expectedFailure(const FailureCase& testCase, bool decrypting, const std::string& lastError)
{
    // For example, "05" becomes "305".
    const std::string codeText = "3" + testCase.codeText;
    if (testCase.codeText == "03")
    {
        return messageOf("keSystemError", codeText,
                         "the security algorithm 'FAKE_CIPHER' missed initialization before handling Item 'Body' - '" +
                             lastError + "'");
    }
    if (testCase.codeText == "04")
    {
        return messageOf("keSystemError", codeText,
                         "the security algorithm 'FAKE_CIPHER' failed to initialize while handling Item 'Body' - '" +
                             lastError + "'");
    }
    const std::string kind = decrypting ? "decryption" : "encryption";
    return messageOf(decrypting ? "keSystemError" : "keSystemError", decrypting ? "306" : "305",
                     "the " + kind + " algorithm 'FAKE_CIPHER' failed at offset '" + testCase.offsetOrNone +
                         "' while handling Item 'Body' - '" + lastError + "'");
}

TEST(ItemEncryption, EncryptionFailuresReportWhere)
{
    // "third update fails": with 3 * 16384 + 10 bytes, the third block starts at 2 * 16384 =
    // 32768. "final fails" reports the whole length, 40000. Block size 0 fails at offset 0 before
    // any Update.
    for (const auto& testCase : failureCases)
    {
        RecordingCipher cipher;
        configure(cipher, testCase);
        std::string out = "untouched";
        const auto failure =
            failureOf([&] { encryptItemBytes(cipher, "Body", std::string(testCase.length, 'x'), out); });
        EXPECT_EQ(failure.message, expectedFailure(testCase, false, cipher.getLastError())) << testCase.name;
        // A failed encryption must leave the caller's output as it was.
        EXPECT_EQ(out, "untouched") << testCase.name;
    }
}

TEST(ItemEncryption, DecryptionFailuresReportWhere)
{
    for (const auto& testCase : failureCases)
    {
        RecordingCipher cipher;
        // Built while the cipher still works, so the item holds length + 2 cipher bytes.
        EncryptedItem encrypted(BinaryItem("Body", std::string(testCase.length, 'x'), 'B'), cipher);
        // The cipher bytes carry a two-byte trailer; failures are counted in them.
        encrypted.value.resize(testCase.length);
        // The failure settings apply only to the decryption that follows.
        configure(cipher, testCase);
        const auto failure = failureOf([&] { encrypted.decryptValue(cipher); });
        EXPECT_EQ(failure.message, expectedFailure(testCase, true, cipher.getLastError())) << testCase.name;
    }
}

TEST(ItemEncryption, EncryptedItemFromAnItem)
{
    RecordingCipher cipher;
    TextItem source("Subject", u"Hi");
    source.representation = 'H';
    // The source is 'H' but the encrypted item is 'B'; the source itself keeps its value and its
    // '~' marker.
    EncryptedItem encrypted(source, cipher);
    EXPECT_EQ(encrypted.getTag(), "Subject");
    EXPECT_EQ(encrypted.marker, '*');
    EXPECT_EQ(encrypted.valueType(), 'T');
    EXPECT_EQ(encrypted.byteRepresentation(), 'B');
    EXPECT_EQ(encrypted.value, flipped("Hi") + "~~");
    EXPECT_EQ(source.value, u"Hi");
    EXPECT_EQ(source.marker, '~');
    // The length 4 counts the two flipped bytes and the two-byte trailer.
    EXPECT_EQ(binarySerializerOut(encrypted, nullptr), "{Subject*TB 4 " + flipped("Hi") + "~~}");

    // Empty bytes: init, no update, final.
    cipher.calls.clear();
    EncryptedItem empty(TextItem("Empty", u""), cipher);
    EXPECT_EQ(cipher.calls, (std::vector<std::string> { "encryptInit", "encryptFinal" }));
    EXPECT_EQ(empty.value, "~~");

    // Decrypting to binary gives a BinaryItem under the same tag with the plain bytes, marked '~'
    // and written raw.
    auto plain = encrypted.decryptToBinary(cipher);
    EXPECT_EQ(plain->getTag(), "Subject");
    EXPECT_EQ(plain->value, "Hi");
    EXPECT_EQ(plain->marker, '~');
    EXPECT_EQ(plain->byteRepresentation(), 'B');
}

TEST(ItemEncryption, HashingMarksAndFeedsValueBytes)
{
    RecordingDigest digest;
    TextItem text("Subject", u"Hi");
    // Hashing marks the item '#'; hashing it again keeps '#'.
    text.hashValue(digest);
    EXPECT_EQ(text.marker, '#');
    text.hashValue(digest);
    EXPECT_EQ(text.marker, '#');

    RecordingCipher cipher;
    // Encrypting a hashed item gives '*'.
    EncryptedItem encrypted(text, cipher);
    // hashInit empties the digest, so fed afterwards holds only the encrypted item's bytes.
    digest.hashInit();
    encrypted.hashValue(digest);
    EXPECT_EQ(encrypted.marker, '*');
    // An encrypted item feeds its cipher bytes, and hashing does not change its '*' marker.
    EXPECT_EQ(digest.fed, encrypted.value);

    // Empty bytes make one empty update.
    digest.updates = 0;
    TextItem empty("Empty", u"");
    empty.hashValue(digest);
    EXPECT_EQ(digest.updates, 1);

    digest.updateResult = 0;
    IntegerItem count("Count", 5);
    // A digest whose Update answers 0 makes hashValue throw 301.
    const auto failure = failureOf([&] { count.hashValue(digest); });
    EXPECT_EQ(failure.className, "keSystemError");
    EXPECT_EQ(failure.code, 301);
    EXPECT_NE(failure.message.find("item with Tag 'Count' of class '"), std::string::npos);
    EXPECT_NE(failure.message.find("member function 'hashValue(...)'"), std::string::npos);
    // The '#' marker is already set even though the update failed.
    EXPECT_EQ(count.marker, '#');
}

TEST(ItemEncryption, HashChildFeedsChildrenInTurn)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Aa", u"first"));
    box.addChild(new IntegerItem("Bb", 42));
    auto inner = std::make_unique<CompositeItem>("Cc");
    inner->addChild(new TextItem("Dd", u"x"));
    box.addChild(std::move(inner));
    RecordingDigest digest;
    digest.hashInit();
    box.hashChild(digest, "Aa");
    box.hashChild(digest, "Bb");
    box.hashChild(digest, "Cc");
    box.hashChild(digest, "Missing");
    // A leaf feeds its value bytes and a composite feeds its children's byte form: "first", "42",
    // then "{Dd~TB 1 x}". The missing tag feeds nothing, hence 3 updates.
    EXPECT_EQ(digest.fed, "first42{Dd~TB 1 x}");
    EXPECT_EQ(digest.updates, 3);
    EXPECT_EQ(box.findChild("Cc").marker, '#');
}

// One child of each kind; the Composite child holds a duplicate "Aa" and tags out of order.
std::unique_ptr<CompositeItem> boxWithEveryKind()
{
    auto box = std::make_unique<CompositeItem>("Box");
    box->addChild(new BinaryItem("Binary", std::string("\0\xFF bytes", 8), 'H'));
    box->addChild(new IntegerItem("Integer", -12345));
    box->addChild(new PathItem("Path", "dir/file.pdf"));
    auto range = std::make_unique<DateTimeRangeItem>();
    range->setTag("Range");
    range->value.first.parseIso("2021-01-02T03:04:05+01:00");
    range->value.second.parseIso("2021-02-02T03:04:05-05:45");
    box->addChild(std::move(range));
    auto text = std::make_unique<TextItem>("Text", u"N\u00E9e \xD83D\xDE00");
    text->representation = '6';
    box->addChild(std::move(text));
    kvutils::GeoDateTime when;
    when.parseIso("2022-03-04T05:06:07+05:45");
    auto at = std::make_unique<DateTimeItem>(when);
    at->setTag("When");
    box->addChild(std::move(at));
    auto composite = std::make_unique<CompositeItem>("Composite");
    composite->addChild(new TextItem("Zz", u"last"));
    composite->addChild(new TextItem("Aa", u"first"));
    composite->addChild(new TextItem("Aa", u"second"));
    box->addChild(std::move(composite));
    return box;
}

/** Encrypts and decrypts every child of a box with every kind, checking what comes back. */
void roundTripEveryKind(kvinterfaces::EncryptionAlgorithm& cipher)
{
    auto box = boxWithEveryKind();
    const auto original = box->clone();
    // Tags are gathered first because the loop replaces the box's children through encryptChild
    // and decryptChild.
    std::vector<std::string> tags;
    for (const auto& child : box->getChildren())
    {
        tags.push_back(child.first);
    }
    for (const auto& tag : tags)
    {
        const Item& before = dynamic_cast<CompositeItem&>(*original).findChild(tag);
        box->encryptChild(cipher, tag);
        const Item& encrypted = box->findChild(tag);
        ASSERT_EQ(encrypted.marker, '*') << tag;
        EXPECT_EQ(encrypted.valueType(), before.valueType()) << tag;
        // The child now holds cipher bytes, not its original value bytes.
        EXPECT_NE(encrypted.getValueBytes(nullptr), before.getValueBytes(nullptr)) << tag;

        // getDecrypted returns a BinaryItem copy of the plain bytes and leaves the child
        // encrypted.
        const auto plainBytes = box->getDecrypted(cipher, tag);
        EXPECT_EQ(typeid(*plainBytes), typeid(BinaryItem));
        EXPECT_EQ(plainBytes->value, before.getValueBytes(nullptr)) << tag;
        EXPECT_EQ(box->findChild(tag).marker, '*') << tag;

        // decryptChild rebuilds the child as its original kind, marked '~', written raw, and
        // flagged as holding decrypted plain text.
        box->decryptChild(cipher, tag);
        const Item& after = box->findChild(tag);
        EXPECT_EQ(typeid(after), typeid(before)) << tag;
        EXPECT_EQ(after.getTag(), tag);
        EXPECT_EQ(after.marker, '~') << tag;
        EXPECT_EQ(after.byteRepresentation(), 'B') << tag;
        EXPECT_TRUE(after.holdsDecryptedPlainText()) << tag;
        // Plain text may be read into a digest, not written out.
        RecordingDigest digest;
        box->hashChild(digest, tag);
        EXPECT_EQ(digest.fed, before.getValueBytes(nullptr)) << tag;
        // Put it back under encryption so that the box can be written again.
        box->encryptChild(cipher, tag);
    }
    // Every child was encrypted again, so writing the box no longer meets decrypted plain text.
    EXPECT_NO_THROW(box->getValueBytes(nullptr));
}

TEST(ItemEncryption, EveryKindRoundTripsThroughAFakeCipher)
{
    RecordingCipher cipher;
    roundTripEveryKind(cipher);
}

TEST(ItemEncryption, EveryKindRoundTripsThroughAes)
{
    AES_Encryption cipher;
    roundTripEveryKind(cipher);
}

TEST(ItemEncryption, AesOutputAndWrongKey)
{
    // Fixed keys: a random wrong key would now and then give valid padding.
    AES_Encryption cipher;
    // A 32-byte credential; 1 means accepted.
    ASSERT_EQ(cipher.setCredential(std::string(16, '\x01') + std::string(16, '\x02')), 1);
    CompositeItem box("Box");
    box.addChild(new BinaryItem("Body", std::string(16385, 'b'), 'B'));
    box.addChild(new TextItem("Empty", u""));
    box.encryptChild(cipher, "Body");
    box.encryptChild(cipher, "Empty");
    // PKCS#7 padding: a whole block more for 16385 bytes, one block for none.
    EXPECT_EQ(box.getBinary("Body").size(), 16400u);
    EXPECT_EQ(box.getBinary("Empty").size(), 16u);

    // Written and read back, the encrypted children decrypt in the new tree.
    auto copy = tarniltest::readRoot("Box", box.getValueBytes(nullptr));
    std::string credential;
    ASSERT_EQ(cipher.getCredential(credential), 1);
    AES_Encryption reader;
    // A second cipher given the first one's credential can decrypt what the first encrypted.
    ASSERT_EQ(reader.setCredential(credential), 1);
    copy->decryptChild(reader, "Body");
    EXPECT_EQ(copy->getBinary("Body"), std::string(16385, 'b'));

    AES_Encryption stranger;
    ASSERT_EQ(stranger.setCredential(std::string(16, '\x01') + std::string(16, '\x03')), 1);
    const auto failure = failureOf([&] { box.decryptChild(stranger, "Body"); });
    EXPECT_EQ(failure.code, 306);
    // The wrong key fails at offset 16400, the full cipher length, i.e. in the final step, and the
    // message quotes the cipher's own error.
    EXPECT_NE(failure.message.find("the decryption algorithm 'AES_128_CBC' failed at offset '16400' while handling "
                                   "Item 'Body' - 'AES_128_CBC"),
              std::string::npos);
    // The failed decryption leaves the child encrypted.
    EXPECT_EQ(box.findChild("Body").marker, '*');
}

TEST(ItemEncryption, DecryptionInPiecesGivesTheWholePlainTextAndTheSameFailures)
{
    AES_Encryption cipher;
    ASSERT_EQ(cipher.setCredential(std::string(16, '\x01') + std::string(16, '\x02')), 1);
    // A failed cipher refuses every later use: each wrong-key attempt gets its own.
    const auto stranger = []
    {
        auto wrongKey = std::make_unique<AES_Encryption>();
        wrongKey->setCredential(std::string(16, '\x01') + std::string(16, '\x03'));
        return wrongKey;
    };
    // Across several of the cipher's blocks, ending inside one; an empty value still has its padding block.
    for (const std::size_t length : { std::size_t(0), std::size_t(15), std::size_t(3 * 16384 + 5) })
    {
        std::string plain(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            plain[i] = static_cast<char>(i * 7 % 251);
        const EncryptedItem encrypted(BinaryItem("Body", plain, 'B'), cipher);

        std::string joined;
        std::size_t pieces = 0;
        // The callback receives the plain text in consecutive pieces; joined they must equal
        // decryptValue's whole result.
        encrypted.decryptInPieces(cipher,
                                  [&](const char* begin, const char* end)
                                  {
                                      joined.append(begin, end);
                                      ++pieces;
                                  });
        EXPECT_EQ(joined, plain) << length;
        EXPECT_EQ(joined, encrypted.decryptValue(cipher)) << length;
        // At least one piece per 16384 cipher bytes plus one; for 3 * 16384 + 5 bytes that is at
        // least 4.
        EXPECT_GE(pieces, length / 16384 + 1) << length;

        const auto whole = failureOf([&] { encrypted.decryptValue(*stranger()); });
        const auto inPieces =
            failureOf([&] { encrypted.decryptInPieces(*stranger(), [](const char*, const char*) {}); });
        EXPECT_EQ(inPieces.code, 306) << length;
        // Decryption in pieces must fail with the same message as whole decryption.
        EXPECT_EQ(inPieces.message, whole.message) << length;
    }
}

TEST(ItemEncryption, DecryptionIntoABufferWritesIntoItsMemoryWhenItHasRoom)
{
    AES_Encryption cipher;
    ASSERT_EQ(cipher.setCredential(std::string(16, '\x01') + std::string(16, '\x02')), 1);
    std::string plain(3 * 16384 + 5, ' ');
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7 % 251);
    const EncryptedItem encrypted(BinaryItem("Body", plain, 'B'), cipher);

    // Each with a cipher of its own, as each opening has.
    const auto reader = []
    {
        auto fresh = std::make_unique<AES_Encryption>();
        fresh->setCredential(std::string(16, '\x01') + std::string(16, '\x02'));
        return fresh;
    };
    // Room enough, holding earlier bytes: the plain text replaces them in the same memory.
    std::string room(plain.size() + 64, 'x');
    const char* roomBytes = room.data();
    encrypted.decryptValueInto(*reader(), room);
    EXPECT_EQ(room, plain);
    // An unchanged data pointer shows the buffer was reused, not reallocated.
    EXPECT_EQ(room.data(), roomBytes);
    // Again into the same buffer, as a caller that opens again does.
    encrypted.decryptValueInto(*reader(), room);
    EXPECT_EQ(room, plain);
    EXPECT_EQ(room.data(), roomBytes);
    // Too little room: memory of the cipher's own, with the same result.
    std::string small = "earlier";
    // "earlier" is far too short; the result must still be the whole plain text.
    encrypted.decryptValueInto(*reader(), small);
    EXPECT_EQ(small, plain);
}

TEST(ItemEncryption, ChildDigestsJoinIntoOneRipemd160)
{
    CompositeItem box("Box");
    box.addChild(new TextItem("Aa", u"first"));
    box.addChild(new IntegerItem("Bb", 42));
    RIPEMD160_HashAlgorithm digest;
    ASSERT_EQ(digest.hashInit(), 1);
    // Two children hashed in turn into one real digest.
    box.hashChild(digest, "Aa");
    box.hashChild(digest, "Bb");
    std::string joined;
    ASSERT_EQ(digest.hashFinal(joined), 1);

    RIPEMD160_HashAlgorithm whole;
    const std::string bytes = "first42";
    ASSERT_EQ(whole.hashInit(), 1);
    ASSERT_EQ(whole.hashUpdate(bytes.data(), bytes.data() + bytes.size()), 1);
    // Feeding "first42" in one update gives the same 20-byte RIPEMD-160 result, so hashChild adds
    // no separators between children.
    EXPECT_TRUE(whole.hashVerify(joined));
    EXPECT_EQ(joined.size(), 20u);
}

TEST(ItemEncryption, ChildOperationFailures)
{
    RecordingCipher cipher;
    CompositeItem box("Box");
    box.addChild(new TextItem("Text", u"plain"));

    // A missing child is error 112, naming the box and "'1' in sequence".
    EXPECT_EQ(failureOf([&] { box.encryptChild(cipher, "Missing"); }).message,
              messageOf("keCorruptedDocument", "112",
                        "Item 'Missing' is missing within Composite Item [Box], '1' in sequence"));
    EXPECT_EQ(failureOf([&] { box.decryptChild(cipher, "Missing"); }).code, 112);
    EXPECT_EQ(failureOf([&] { box.getDecrypted(cipher, "Missing"); }).code, 112);

    // Decrypting a child that is not encrypted is error 603, and getDecrypted refuses it the same
    // way.
    EXPECT_EQ(failureOf([&] { box.decryptChild(cipher, "Text"); }).message,
              messageOf("keSecurityBreach", "603",
                        "decryption operation 'FAKE_CIPHER' failure - 'the original element [Text] is not encrypted'"));
    EXPECT_EQ(failureOf([&] { box.getDecrypted(cipher, "Text"); }).code, 603);

    // A failing cipher leaves the child as it was.
    cipher.failingUpdate = 1;
    // The first Update fails, giving 305; the child keeps its '~' marker.
    EXPECT_EQ(failureOf([&] { box.encryptChild(cipher, "Text"); }).code, 305);
    EXPECT_EQ(box.findChild("Text").marker, '~');
    cipher.failingUpdate = 0;

    box.encryptChild(cipher, "Text");
    // Encrypting an already encrypted child is error 602, and the child stays '*'.
    EXPECT_EQ(failureOf([&] { box.encryptChild(cipher, "Text"); }).message,
              messageOf("keSecurityBreach", "602",
                        "encryption operation 'FAKE_CIPHER' failure - 'the element [Text] is already encrypted'"));
    EXPECT_EQ(box.findChild("Text").marker, '*');

    cipher.finalResult = 0;
    // A failing Final gives 306, and the child stays encrypted.
    EXPECT_EQ(failureOf([&] { box.decryptChild(cipher, "Text"); }).code, 306);
    EXPECT_EQ(box.findChild("Text").marker, '*');
}

TEST(ItemEncryption, UnknownOriginalKindCannotBeDecrypted)
{
    RecordingCipher cipher;
    const std::string cipherBytes = flipped("abc") + "~~";
    auto box = tarniltest::readRoot("Box", "{Key*XB 5 " + cipherBytes + "}");
    EXPECT_EQ(box->findChild("Key").valueType(), 'X');
    // The original type 'X' has no kind to rebuild, so decryptChild gives 605 and leaves the child
    // encrypted.
    EXPECT_EQ(failureOf([&] { box->decryptChild(cipher, "Key"); }).message,
              messageOf("keSecurityBreach", "605",
                        "data 'Key' detected invalid at security step 'decryption' - 'unidentified original "
                        "ValueType'"));
    EXPECT_EQ(box->findChild("Key").marker, '*');
    // Its bytes can still be had as bytes.
    EXPECT_EQ(box->getDecrypted(cipher, "Key")->value, "abc");
}

TEST(ItemEncryption, PlainBytesThatDoNotReadLeaveTheChildEncrypted)
{
    RecordingCipher cipher;
    const std::string cipherBytes = flipped("12x") + "~~";
    auto box = tarniltest::readRoot("Box", "{Count*IB 5 " + cipherBytes + "}");
    // The plain bytes "12x" are not an integer, so rebuilding an IntegerItem fails with 103 and
    // the child stays encrypted.
    EXPECT_EQ(failureOf([&] { box->decryptChild(cipher, "Count"); }).code, 103);
    EXPECT_EQ(box->findChild("Count").marker, '*');
}

TEST(ItemEncryption, DecryptedPlainTextIsNeverWritten)
{
    RecordingCipher cipher;
    auto document = tarniltest::readRoot("KVX", "{Content~CB 29 {Body~TB 6 secret}{Other~IB 1 1}}");
    auto& content = document->getChildAs<CompositeItem>("Content");
    content.encryptChild(cipher, "Body");
    const std::string sealed = document->getValueBytes(nullptr);
    // The sealed document must not contain the plain text anywhere.
    EXPECT_EQ(sealed.find("secret"), std::string::npos);

    content.decryptChild(cipher, "Body");
    EXPECT_EQ(content.getText("Body"), u"secret");
    // Once a child holds decrypted plain text, writing any tree that contains it fails with 605,
    // naming that child.
    const auto failure = failureOf([&] { document->getValueBytes(nullptr); });
    EXPECT_EQ(failure.message,
              messageOf("keSecurityBreach", "605",
                        "data 'Body' detected invalid at security step 'serialization' - 'decrypted plain text is "
                        "never written'"));
    EXPECT_EQ(failureOf([&] { serializeItem(content, nullptr); }).code, 605);
    // Copies carry the mark.
    EXPECT_EQ(failureOf([&] { serializeItem(*content.clone(), nullptr); }).code, 605);
    // getDecrypted of a child that is not encrypted gives 603 before anything could be written.
    EXPECT_EQ(failureOf([&] { serializeItem(*content.getDecrypted(cipher, "Other"), nullptr); }).code, 603);

    // Encrypted again, the document can be written as before.
    content.encryptChild(cipher, "Body");
    // The fake cipher is deterministic, so encrypting again gives exactly the sealed bytes.
    EXPECT_EQ(document->getValueBytes(nullptr), sealed);

    // A decrypted composite marks everything beneath it.
    document->encryptChild(cipher, "Content");
    document->decryptChild(cipher, "Content");
    auto& decrypted = document->getChildAs<CompositeItem>("Content");
    // Decrypting the whole Content composite flags each child beneath it, even Other, which was
    // never encrypted on its own.
    EXPECT_TRUE(decrypted.findChild("Other").holdsDecryptedPlainText());
    EXPECT_EQ(failureOf([&] { serializeItem(decrypted.findChild("Other"), nullptr); }).code, 605);
    // Digests, predicates and encryption may still read it.
    RecordingDigest digest;
    decrypted.hashValue(digest);
    // The digest reads the children's byte form, with Body still encrypted under '*', without
    // tripping the plain-text check.
    EXPECT_EQ(digest.fed, "{Body*TB 8 " + flipped("secret") + "~~}{Other~IB 1 1}");
    PositionPair run;
    // A selection with a value predicate still reads the decrypted tree and finds one match.
    EXPECT_EQ(document->selectAll(run, "Content[Other==1]"), 1);
    document->encryptChild(cipher, "Content");
    // After Content is encrypted again, the document can be written.
    EXPECT_NO_THROW(document->getValueBytes(nullptr));
}
} // namespace
