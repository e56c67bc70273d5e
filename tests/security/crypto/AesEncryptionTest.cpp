/*
 * Tests AES_Encryption through the generic Init/Update/Final interface. Input is fed in pieces of
 * several sizes, and the output is compared with EVP run in one go, a NIST CBC vector and the
 * openssl command. The 32-byte credential is laid out as IV then key, which referenceEncrypt and
 * the command both follow. runCipher drives one whole operation and stops at the first step that
 * fails. Other tests cover error states: oversized Updates, a wrong key and a failed random source
 * leave later Inits refused, and out-of-order calls return 2.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>

#include "TestKeys.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/SecureRandomSource.h"

using cryptotest::fromHex;
using cryptotest::toHex;
using kvdoc::AES_Encryption;

namespace
{
// Piece sizes for the Updates; 0 means "the largest piece the cipher takes".
enum class Split
{
    // Pieces of AES_Encryption::blockSize, which is 16384, the most one Update accepts.
    largest,
    single,
    blockMinusOne,
    oneBlock,
    // 4099 is prime, so pieces never line up with the 16-byte AES block or the 16384 limit.
    prime,
    // Random sizes from 0 to blockSize, so zero-length pieces occur and must be accepted.
    random
};

// Splits total into consecutive piece sizes that add up to total. For example, blockMinusOne over
// 40 bytes gives 15, 15, 10. A total of 0 gives an empty list, so no Update is made. The generator
// is seeded with total, so a random split repeats for the same size.
std::vector<std::size_t> pieceSizes(Split split, std::size_t total)
{
    std::vector<std::size_t> sizes;
    std::mt19937 generator(static_cast<unsigned>(total));
    std::size_t left = total;
    while (left > 0)
    {
        std::size_t piece = 0;
        switch (split)
        {
        case Split::largest:
            piece = AES_Encryption::blockSize;
            break;
        case Split::single:
            piece = 1;
            break;
        case Split::blockMinusOne:
            piece = 15;
            break;
        case Split::oneBlock:
            piece = 16;
            break;
        case Split::prime:
            piece = 4099;
            break;
        case Split::random:
            piece = std::uniform_int_distribution<std::size_t>(0, AES_Encryption::blockSize)(generator);
            break;
        }
        // Clipping the last piece keeps the cursor in runCipher from moving past the end of the
        // input.
        piece = std::min(piece, left);
        sizes.push_back(piece);
        left -= piece;
    }
    return sizes;
}

// Byte i is (131*i + 7) mod 256, giving 7, 138, 13, and so on. The cipher and the reference
// therefore see the same input.
std::string patternBytes(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// Runs one whole operation through the interface, in the given pieces.
int runCipher(kvinterfaces::EncryptionAlgorithm& cipher, bool encrypt, const std::string& input, Split split,
              std::string& out)
{
    // A failed Init returns -1 and a failed Update returns -2, so a test can tell which step
    // broke. Final's own code (1, 0 or 2) is passed through.
    if ((encrypt ? cipher.encryptInit() : cipher.decryptInit()) != 1)
        return -1;
    const char* cursor = input.data();
    for (std::size_t piece : pieceSizes(split, input.size()))
    {
        const int result =
            encrypt ? cipher.encryptUpdate(cursor, cursor + piece) : cipher.decryptUpdate(cursor, cursor + piece);
        if (result != 1)
            return -2;
        cursor += piece;
    }
    return encrypt ? cipher.encryptFinal(out) : cipher.decryptFinal(out);
}

// The same operation in one go straight on EVP, as the reference.
std::string referenceEncrypt(const std::string& credential, const std::string& plain)
{
    // Uses the same layout as the object under test: the first 16 credential bytes are the IV and
    // the last 16 are the key. out has 32 spare bytes for the padding block EVP adds.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const auto* bytes = reinterpret_cast<const unsigned char*>(credential.data());
    std::vector<unsigned char> out(plain.size() + 32);
    int length = 0;
    int finalLength = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes + 16, bytes), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out.data(), &length,
                                reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())),
              1);
    EXPECT_EQ(EVP_EncryptFinal_ex(context.get(), out.data() + length, &finalLength), 1);
    // The result is 16*(n/16+1) bytes, because padding always adds 1 to 16 bytes.
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length + finalLength));
}

// getCredential appends to its argument, so starting from an empty string yields just the 32
// credential bytes.
std::string credentialOf(AES_Encryption& cipher)
{
    std::string credential;
    EXPECT_EQ(cipher.getCredential(credential), 1);
    return credential;
}

const std::string fixedCredential = fromHex("009e604a6e419cd6a010ed980eea3d8a"   // IV
                                            "2b7e151628aed2a6abf7158809cf4f3c"); // key
} // namespace

TEST(AesEncryption, FreshObjectState)
{
    AES_Encryption cipher;
    EXPECT_EQ(cipher.getLastError(), "");
    EXPECT_EQ(cipher.getOwnerUID(), u"UNDEFINED");
    EXPECT_EQ(cipher.getName(), "AES_128_CBC");
    // 16384 is the Update limit. Each object makes its own random key and IV at construction, so
    // two fresh objects report different credentials.
    EXPECT_EQ(cipher.getBlockSize(), 16384);
    cipher.setOwnerUID(u"8.0.0.0.1");
    EXPECT_EQ(cipher.getOwnerUID(), u"8.0.0.0.1");

    AES_Encryption other;
    const std::string credential = credentialOf(cipher);
    EXPECT_EQ(credential.size(), 32u);
    EXPECT_NE(credential, credentialOf(other));
    EXPECT_NE(credential, std::string(32, '\0'));
}

TEST(AesEncryption, NistSp800_38aCbcVector)
{
    // SP 800-38A F.2.1 (CBC-AES128.Encrypt); our padding adds one full block.
    const std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172a"
                                      "ae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52ef"
                                      "f69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = "7649abac8119b246cee98e9b12e9197d"
                                 "5086cb9b507219ee95db113a917678b2"
                                 "73bed6b8e3c1743b7116e69e22229516"
                                 "3ff1caa1681fac09120eca307586e1a7";
    AES_Encryption cipher;
    ASSERT_EQ(cipher.setCredential(fixedCredential), 1);
    std::string encrypted;
    // 15-byte pieces make every Update straddle a 16-byte block boundary.
    ASSERT_EQ(runCipher(cipher, true, plain, Split::blockMinusOne, encrypted), 1);
    // 64 plain bytes give 80: the four vector blocks plus a full padding block. The padding block
    // is not in the vector, so only the first 64 bytes are compared.
    ASSERT_EQ(encrypted.size(), 80u);
    EXPECT_EQ(toHex(encrypted.substr(0, 64)), expected);

    AES_Encryption reader;
    ASSERT_EQ(reader.setCredential(fixedCredential), 1);
    std::string decrypted;
    ASSERT_EQ(runCipher(reader, false, encrypted, Split::single, decrypted), 1);
    EXPECT_EQ(decrypted, plain);
}

TEST(AesEncryption, SizesTimesSplitsRoundTrip)
{
    // The sizes cover empty input, around one AES block, around the 16384 Update limit, and 1 MiB.
    const std::size_t sizes[] = { 0, 1, 15, 16, 17, 16384, 16385, 1u << 20 };
    const Split splits[] = { Split::largest,  Split::single, Split::blockMinusOne,
                             Split::oneBlock, Split::prime,  Split::random };
    for (std::size_t size : sizes)
    {
        const std::string plain = patternBytes(size);
        const std::string expected = referenceEncrypt(fixedCredential, plain);
        // Examples: size 0 gives 16, size 16 gives 32, and size 17 gives 32.
        ASSERT_EQ(expected.size(), 16 * (size / 16 + 1));
        for (Split encryptSplit : splits)
        {
            if (encryptSplit == Split::single && size > 20000)
                continue; // a million one-byte Updates add nothing but time
            SCOPED_TRACE("size " + std::to_string(size) + ", split " + std::to_string(static_cast<int>(encryptSplit)));
            AES_Encryption writer;
            ASSERT_EQ(writer.setCredential(fixedCredential), 1);
            // The prefilled output shows that Final replaces its argument rather than appending.
            std::string encrypted = "earlier contents are replaced";
            ASSERT_EQ(runCipher(writer, true, plain, encryptSplit, encrypted), 1);
            EXPECT_EQ(encrypted, expected);

            // Decryption uses a split different from encryption's, so piece boundaries differ
            // between the two directions.
            const Split decryptSplit = encryptSplit == Split::random ? Split::prime : Split::random;
            AES_Encryption reader;
            ASSERT_EQ(reader.setCredential(fixedCredential), 1);
            std::string decrypted = "earlier contents are replaced";
            ASSERT_EQ(runCipher(reader, false, encrypted, decryptSplit, decrypted), 1);
            EXPECT_EQ(decrypted, plain);
            EXPECT_EQ(reader.getLastError(), "");
        }
    }
}

TEST(AesEncryption, ObjectRunsSeveralOperationsInTurn)
{
    AES_Encryption cipher;
    const std::string plain = patternBytes(70000);
    std::string first;
    std::string second;
    // Two runs on one object give equal output, so each Init restarts CBC from the same key and
    // IV.
    ASSERT_EQ(runCipher(cipher, true, plain, Split::prime, first), 1);
    ASSERT_EQ(runCipher(cipher, true, plain, Split::largest, second), 1);
    EXPECT_EQ(first, second);
    std::string back;
    ASSERT_EQ(runCipher(cipher, false, first, Split::random, back), 1);
    EXPECT_EQ(back, plain);

    // One result string reused for shrinking outputs: nothing of a longer
    // earlier result may show through.
    std::string reused;
    // Sizes shrink, including to 0, then grow again. The exact padded length checked below shows
    // that no tail of a longer earlier result remains in reused.
    for (std::size_t size : { 70000u, 40000u, 16u, 0u, 33000u })
    {
        SCOPED_TRACE(size);
        ASSERT_EQ(
            runCipher(cipher, true, plain.substr(0, std::min<std::size_t>(size, plain.size())), Split::prime, reused),
            1);
        std::string plainBack;
        ASSERT_EQ(runCipher(cipher, false, reused, Split::largest, plainBack), 1);
        EXPECT_EQ(plainBack, plain.substr(0, std::min<std::size_t>(size, plain.size())));
        EXPECT_EQ(reused.size(), 16 * (std::min<std::size_t>(size, plain.size()) / 16 + 1));
    }

    // An Init while an operation is open abandons it and empties the output.
    ASSERT_EQ(cipher.encryptInit(), 1);
    ASSERT_EQ(cipher.encryptUpdate(plain.data(), plain.data() + 100), 1);
    ASSERT_EQ(cipher.encryptInit(), 1);
    std::string fresh;
    ASSERT_EQ(cipher.encryptUpdate(plain.data(), plain.data() + 17), 1);
    ASSERT_EQ(cipher.encryptFinal(fresh), 1);
    // The expected value is the 17 bytes encrypted alone, so the 100 bytes from the abandoned
    // operation are dropped.
    EXPECT_EQ(fresh, referenceEncrypt(credentialOf(cipher), plain.substr(0, 17)));
}

TEST(AesEncryption, AnnouncedInputLengthChangesNoResult)
{
    // The announced length only sizes the output: too short, exact or too
    // long, and announced to an object that held a longer result before.
    const std::string plain = patternBytes(3 * AES_Encryption::blockSize + 5);
    const std::string expected = referenceEncrypt(fixedCredential, plain);
    AES_Encryption writer;
    AES_Encryption reader;
    ASSERT_EQ(writer.setCredential(fixedCredential), 1);
    ASSERT_EQ(reader.setCredential(fixedCredential), 1);
    // The outputs start five times longer than the result, so any leftover tail would make the
    // comparison fail.
    std::string encrypted = patternBytes(5 * plain.size());
    std::string decrypted = patternBytes(5 * plain.size());
    for (std::size_t announced : { std::size_t(0), plain.size() / 2, plain.size(), 4 * plain.size() })
    {
        SCOPED_TRACE(announced);
        ASSERT_EQ(writer.encryptInit(), 1);
        writer.expectInputLength(announced);
        // Full blockSize pieces with a 5-byte tail.
        for (std::size_t offset = 0; offset < plain.size(); offset += AES_Encryption::blockSize)
            ASSERT_EQ(writer.encryptUpdate(plain.data() + offset,
                                           plain.data() + std::min(plain.size(), offset + AES_Encryption::blockSize)),
                      1);
        ASSERT_EQ(writer.encryptFinal(encrypted), 1);
        EXPECT_EQ(encrypted, expected);

        ASSERT_EQ(reader.decryptInit(), 1);
        reader.expectInputLength(announced);
        for (std::size_t offset = 0; offset < encrypted.size(); offset += 4099)
            ASSERT_EQ(reader.decryptUpdate(encrypted.data() + offset,
                                           encrypted.data() + std::min(encrypted.size(), offset + 4099)),
                      1);
        ASSERT_EQ(reader.decryptFinal(decrypted), 1);
        EXPECT_EQ(decrypted, plain);
    }
}

TEST(AesEncryption, OversizedUpdateFailsAndBlocksLaterInits)
{
    const std::string plain = patternBytes(16385);
    for (bool encrypt : { true, false })
    {
        AES_Encryption cipher;
        ASSERT_EQ(encrypt ? cipher.encryptInit() : cipher.decryptInit(), 1);
        // Exactly 16384 bytes is accepted. 16385 returns 0, after which both Inits return 2 and
        // the first error stays in getLastError.
        EXPECT_EQ(encrypt ? cipher.encryptUpdate(plain.data(), plain.data() + 16384)
                          : cipher.decryptUpdate(plain.data(), plain.data() + 16384),
                  1);
        EXPECT_EQ(encrypt ? cipher.encryptUpdate(plain.data(), plain.data() + 16385)
                          : cipher.decryptUpdate(plain.data(), plain.data() + 16385),
                  0);
        // This cipher's messages use capitalised method names such as "EncryptUpdate".
        const std::string expected = std::string("AES_128_CBC") +
                                     (encrypt ? " EncryptUpdate failure - " : " DecryptUpdate failure - ") +
                                     "Input block size over 16384 bytes";
        EXPECT_EQ(cipher.getLastError(), expected);
        EXPECT_EQ(cipher.encryptInit(), 2);
        EXPECT_EQ(cipher.decryptInit(), 2);
        EXPECT_EQ(cipher.getLastError(), expected);
    }
}

TEST(AesEncryption, ZeroByteUpdateAppendsNothing)
{
    AES_Encryption cipher;
    ASSERT_EQ(cipher.setCredential(fixedCredential), 1);
    const std::string plain = patternBytes(16);
    ASSERT_EQ(cipher.encryptInit(), 1);
    // An empty range, including a null pair, is accepted and adds no output. The result equals
    // encrypting the 16 bytes alone.
    EXPECT_EQ(cipher.encryptUpdate(plain.data(), plain.data()), 1);
    EXPECT_EQ(cipher.encryptUpdate(nullptr, nullptr), 1);
    EXPECT_EQ(cipher.encryptUpdate(plain.data(), plain.data() + 16), 1);
    std::string out;
    ASSERT_EQ(cipher.encryptFinal(out), 1);
    EXPECT_EQ(out, referenceEncrypt(fixedCredential, plain));
}

TEST(AesEncryption, SetCredentialCases)
{
    struct Case
    {
        const char* what;
        std::size_t length;
        bool openOperation;
        int result;
        const char* error;
    };
    // Only exactly 32 bytes is accepted, and only while no operation is open. A refused
    // setCredential keeps the previous credential.
    const Case cases[] = {
        { "31 bytes", 31, false, 2, "AES_128_CBC setCredential failure - credit is not exactly 32 bytes long" },
        { "33 bytes", 33, false, 2, "AES_128_CBC setCredential failure - credit is not exactly 32 bytes long" },
        { "empty", 0, false, 2, "AES_128_CBC setCredential failure - credit is not exactly 32 bytes long" },
        { "while open", 32, true, 2,
          "AES_128_CBC setCredential failure - cannot set credential between Init and Final" },
        { "idle, 32 bytes", 32, false, 1, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AES_Encryption cipher;
        const std::string before = credentialOf(cipher);
        if (c.openOperation)
        {
            ASSERT_EQ(cipher.encryptInit(), 1);
        }
        const std::string credential = patternBytes(c.length);
        EXPECT_EQ(cipher.setCredential(credential), c.result);
        EXPECT_EQ(cipher.getLastError(), c.error);
        std::string after = "prefix:";
        // getCredential appends and still works between Init and Final, unlike setCredential.
        EXPECT_EQ(cipher.getCredential(after), 1); // appends, also while open
        EXPECT_EQ(after, "prefix:" + (c.result == 1 ? credential : before));
    }
}

TEST(AesEncryption, WrongKeyFailsAtFinal)
{
    const std::string plain = patternBytes(1000);
    AES_Encryption writer;
    ASSERT_EQ(writer.setCredential(fixedCredential), 1);
    std::string encrypted;
    ASSERT_EQ(runCipher(writer, true, plain, Split::largest, encrypted), 1);

    std::string wrongCredential = fixedCredential;
    // Flipping the low bit of the last byte changes the key half of the credential, not the IV.
    wrongCredential[31] = static_cast<char>(wrongCredential[31] ^ 0x01);
    AES_Encryption reader;
    ASSERT_EQ(reader.setCredential(wrongCredential), 1);
    ASSERT_EQ(reader.decryptInit(), 1);
    // The wrong key goes unnoticed during Update. Only Final fails: it returns 0, leaves out
    // untouched and puts the OpenSSL error text in getLastError. Inits are refused afterwards.
    EXPECT_EQ(reader.decryptUpdate(encrypted.data(), encrypted.data() + encrypted.size()), 1);
    std::string out = "untouched";
    EXPECT_EQ(reader.decryptFinal(out), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(reader.getLastError().rfind("AES_128_CBC DecryptFinal failure - error:", 0), 0u) << reader.getLastError();
    EXPECT_NE(reader.getLastError().find("bad decrypt"), std::string::npos) << reader.getLastError();
    EXPECT_EQ(reader.decryptInit(), 2);

    // A cipher text cut short is refused at Final as well.
    AES_Encryption truncated;
    ASSERT_EQ(truncated.setCredential(fixedCredential), 1);
    std::string shortOut;
    // Cutting one byte leaves a length that is not a multiple of 16. Final reports this as "wrong
    // final block length", and runCipher passes its 0 through.
    EXPECT_EQ(runCipher(truncated, false, encrypted.substr(0, encrypted.size() - 1), Split::prime, shortOut), 0);
    EXPECT_NE(truncated.getLastError().find("wrong final block length"), std::string::npos) << truncated.getLastError();
}

TEST(AesEncryption, UpdateAndFinalWithoutInitReportNothingOpen)
{
    const std::string plain = patternBytes(16);
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and receive the input as an
        // argument.
        int (*call)(AES_Encryption&, const std::string&);
        const char* errorPrefix;
    };
    const Case cases[] = {
        { "encryptUpdate",
          [](AES_Encryption& c, const std::string& p) { return c.encryptUpdate(p.data(), p.data() + 16); },
          "AES_128_CBC EncryptUpdate failure - " },
        { "decryptUpdate",
          [](AES_Encryption& c, const std::string& p) { return c.decryptUpdate(p.data(), p.data() + 16); },
          "AES_128_CBC DecryptUpdate failure - " },
        { "encryptFinal",
          [](AES_Encryption& c, const std::string&)
          {
              std::string o;
              return c.encryptFinal(o);
          },
          "AES_128_CBC EncryptFinal failure - " },
        { "decryptFinal after encryptInit",
          [](AES_Encryption& c, const std::string&)
          {
              // With an encrypt operation open, decryptFinal still returns 2 as though nothing
              // were open.
              c.encryptInit();
              std::string o;
              return c.decryptFinal(o);
          },
          "AES_128_CBC DecryptFinal failure - " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AES_Encryption cipher;
        // Each out-of-order call returns 2, and the error starts with that method's own prefix.
        EXPECT_EQ(c.call(cipher, plain), 2);
        EXPECT_EQ(cipher.getLastError().rfind(c.errorPrefix, 0), 0u) << cipher.getLastError();
    }
}

TEST(AesEncryption, FailedRandomFillIsRecordedAndBlocksInits)
{
    // For the scope of this test, the random source is replaced by one whose fill returns 0, so
    // key and IV generation in the constructor fails.
    kvdoc::detail::ScopedRandomSource failing(
        { [](unsigned char*, int) { return 0; }, [](const void*, int, double) {} });
    AES_Encryption cipher;
    // The constructor records the failure in getLastError instead of throwing, and that first
    // error is kept.
    const std::string error = cipher.getLastError();
    EXPECT_EQ(error.rfind("AES_128_CBC key+IV generate failure - kvdoc::keSystemError[308]: the Random number "
                          "generator failed to provide quality random data - '",
                          0),
              0u)
        << error;
    EXPECT_EQ(cipher.encryptInit(), 2);
    EXPECT_EQ(cipher.decryptInit(), 2);
    // A good credential is accepted but does not clear the failure: Inits still return 2 and the
    // error text is unchanged.
    EXPECT_EQ(cipher.setCredential(fixedCredential), 1); // accepted, yet the object stays blocked
    EXPECT_EQ(cipher.encryptInit(), 2);
    EXPECT_EQ(cipher.getLastError(), error);
}

TEST(AesEncryption, MatchesTheOpensslCommand)
{
    if (std::system("openssl version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command";
    // Files go into a private directory made by mkdtemp, so parallel runs do not share paths.
    char directory[] = "/tmp/tarnil-aes-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string plainPath = std::string(directory) + "/plain";
    const std::string cipherPath = std::string(directory) + "/cipher";
    const std::string credential = fromHex("f0ee1a030aedb940c12f40a55d184f4dbca2adc01b1c4220480e0e39341a9344");

    for (std::size_t size : { 0u, 17u, 65537u })
    {
        SCOPED_TRACE(size);
        const std::string plain = patternBytes(size);
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // openssl reads the file.
        std::ofstream(plainPath, std::ios::binary) << plain;
        // openssl takes the key from credential bytes 16 to 31 and the IV from bytes 0 to 15, in
        // hex. That is the layout setCredential uses.
        const std::string command = "openssl enc -aes-128-cbc -K " + toHex(credential.substr(16)) + " -iv " +
                                    toHex(credential.substr(0, 16)) + " -in " + plainPath + " -out " + cipherPath;
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream file(cipherPath, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

        AES_Encryption cipher;
        ASSERT_EQ(cipher.setCredential(credential), 1);
        std::string encrypted;
        ASSERT_EQ(runCipher(cipher, true, plain, Split::random, encrypted), 1);
        EXPECT_EQ(toHex(encrypted), toHex(expected));
    }
    // Cleanup runs only after the loop, so an ASSERT failure that returns early leaves the files
    // behind.
    std::remove(plainPath.c_str());
    std::remove(cipherPath.c_str());
    rmdir(directory);
}
