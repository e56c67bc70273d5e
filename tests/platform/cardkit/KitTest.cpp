// The card-reader kit through its C operations, over the emulated readers.

#include "EmulatedReadersTest.h"
#include "KitTestSession.h"
#include "TemporaryFolder.h"
#include "TestCards.h"

#include "platform/cardkit/EmulatedReaders.h"
#include "platform/cardkit/da3zaro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace kvcardkit;
using namespace kvcardkit::testing;

namespace
{
const std::string imageReader = EmulatedReaders::imageReaderName;

std::string nameOf(da3ZaroReader reader)
{
    char area[DA3ZARO_DEVICE_NAME_AREA] = {};
    EXPECT_EQ(da3ZaroReader_GetDeviceName(reader, area, sizeof area), DA3ZARO_OK);
    return area;
}

class Kit : public EmulatedReadersTest
{
protected:
    /** One proper reader holding the standard card; returns the reader's id. */
    static uint64_t readerWithCard(CardImage image = TestCards::standard())
    {
        const uint64_t reader = readers().addReader(imageReader);
        readers().insertCard(reader, std::move(image));
        return reader;
    }
};

int32_t readerCount(da3ZaroManager manager)
{
    int32_t count = -100;
    EXPECT_EQ(da3ZaroManager_GetReaderCount(manager, &count), DA3ZARO_OK);
    return count;
}

int32_t cardCount(da3ZaroManager manager)
{
    int32_t count = -100;
    EXPECT_EQ(da3ZaroManager_GetCardCount(manager, &count), DA3ZARO_OK);
    return count;
}

int32_t verificationStatus(KitTestSession& session)
{
    std::string answer;
    EXPECT_EQ(session.transmit(bytesOf("0020000800"), answer), DA3ZARO_OK);
    return answer.size() >= 2
               ? (static_cast<uint8_t>(answer[answer.size() - 2]) << 8) | static_cast<uint8_t>(answer.back())
               : -1;
}

TEST_F(Kit, InitialisesAndDisposes)
{
    da3ZaroManager manager = nullptr;
    ASSERT_EQ(da3ZaroManager_Initialize(&manager), DA3ZARO_OK);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(readerCount(manager), 0);
    EXPECT_EQ(da3ZaroManager_Dispose(manager), DA3ZARO_OK);

    int32_t count = 0;
    EXPECT_EQ(da3ZaroManager_GetReaderCount(manager, &count), DA3ZARO_E_BAD_HANDLE);
    EXPECT_EQ(da3ZaroManager_Dispose(manager), DA3ZARO_E_BAD_HANDLE);
    EXPECT_EQ(da3ZaroManager_Initialize(nullptr), DA3ZARO_E_GENERAL);

    readers().setStartResult(DA3ZARO_E_NO_SERVICE);
    EXPECT_EQ(da3ZaroManager_Initialize(&manager), DA3ZARO_E_NO_SERVICE);
    readers().setStartResult(DA3ZARO_E_GENERAL);
    EXPECT_EQ(da3ZaroManager_Initialize(&manager), DA3ZARO_E_GENERAL);
    readers().setStartResult(DA3ZARO_OK);
    KitTestSession again;
    EXPECT_EQ(again.initializeStatus(), DA3ZARO_OK);
}

TEST_F(Kit, CountsNamesAndModelsReadersAndCards)
{
    readers().addReader("ACME CardMan 3121 00 00", 0, false);
    readers().addReader("id3 Semiconductors BIOTHENTIC Other 01 00", 2);
    const uint64_t third = readers().addReader(imageReader);
    CardImage otherModel = TestCards::standard();
    otherModel.model = 7;

    KitTestSession session;
    ASSERT_EQ(session.initializeStatus(), DA3ZARO_OK);
    EXPECT_EQ(readerCount(session.manager()), 3);
    EXPECT_EQ(cardCount(session.manager()), 0);

    const struct
    {
        const char* name;
        int32_t model;
    } expected[] = { { "ACME CardMan 3121 00 00", 0 },
                     { "id3 Semiconductors BIOTHENTIC Other 01 00", 2 },
                     { EmulatedReaders::imageReaderName, DA3ZARO_MODEL_SUPPORTED } };
    for (int32_t index = 0; index < 3; ++index)
    {
        da3ZaroReader reader = nullptr;
        ASSERT_EQ(da3ZaroManager_GetReader(session.manager(), index, &reader), DA3ZARO_OK);
        EXPECT_EQ(nameOf(reader), expected[index].name);
        int32_t model = -1;
        EXPECT_EQ(da3ZaroReader_GetModel(reader, &model), DA3ZARO_OK);
        EXPECT_EQ(model, expected[index].model);
        da3ZaroReader same = nullptr;
        EXPECT_EQ(da3ZaroManager_GetReader(session.manager(), index, &same), DA3ZARO_OK);
        EXPECT_EQ(same, reader);
        da3ZaroCard card = reinterpret_cast<da3ZaroCard>(&model);
        EXPECT_EQ(da3ZaroReader_GetCard(reader, 0, &card), DA3ZARO_OK);
        EXPECT_EQ(card, nullptr) << "an empty slot gives no card";
    }
    da3ZaroReader reader = nullptr;
    EXPECT_EQ(da3ZaroManager_GetReader(session.manager(), 3, &reader), DA3ZARO_E_GENERAL);
    EXPECT_EQ(da3ZaroManager_GetReader(session.manager(), -1, &reader), DA3ZARO_E_GENERAL);

    ASSERT_EQ(da3ZaroManager_GetReader(session.manager(), 2, &reader), DA3ZARO_OK);
    char small[10];
    EXPECT_EQ(da3ZaroReader_GetDeviceName(reader, small, sizeof small), DA3ZARO_E_BUFFER_TOO_SMALL);

    readers().insertCard(third, otherModel);
    EXPECT_EQ(cardCount(session.manager()), 1);
    ASSERT_EQ(session.open(2), DA3ZARO_OK);
    ASSERT_NE(session.card(), nullptr);
    int32_t model = 0;
    EXPECT_EQ(da3Zaro_GetModel(session.card(), &model), DA3ZARO_OK);
    EXPECT_EQ(model, 7);
    da3ZaroCard same = nullptr;
    EXPECT_EQ(da3ZaroReader_GetCard(reader, 0, &same), DA3ZARO_OK);
    EXPECT_EQ(same, session.card()) << "the same insertion keeps its handle";
    EXPECT_EQ(da3ZaroReader_GetCard(reader, 1, &same), DA3ZARO_E_GENERAL);
}

TEST_F(Kit, FollowsCardsAndReadersComingAndGoing)
{
    const uint64_t reader = readerWithCard();
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    da3ZaroCard first = session.card();
    uint32_t size = 0;
    EXPECT_EQ(da3Zaro_SelectFile(first, 0x3F00, &size), DA3ZARO_OK);

    readers().removeCard(reader);
    EXPECT_EQ(cardCount(session.manager()), 0);
    EXPECT_EQ(da3Zaro_SelectFile(first, 0x3F00, &size), DA3ZARO_E_NO_CARD);
    EXPECT_EQ(da3Zaro_Connect(first, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1), DA3ZARO_E_NO_CARD);
    int32_t model = 0;
    EXPECT_EQ(da3Zaro_GetModel(first, &model), DA3ZARO_E_NO_CARD);
    da3ZaroCard none = first;
    EXPECT_EQ(da3ZaroReader_GetCard(session.reader(), 0, &none), DA3ZARO_OK);
    EXPECT_EQ(none, nullptr);

    readers().insertCard(reader, TestCards::standard());
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    EXPECT_NE(session.card(), first) << "a new insertion is a new card";
    EXPECT_EQ(da3Zaro_SelectFile(first, 0x3F00, &size), DA3ZARO_E_NO_CARD) << "the old card stays gone";
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_OK);

    readers().removeReader(reader);
    EXPECT_EQ(readerCount(session.manager()), 0);
    EXPECT_EQ(da3ZaroReader_GetCard(session.reader(), 0, &none), DA3ZARO_E_TRANSPORT);
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_E_NO_CARD);

    da3ZaroManager_Dispose(session.manager());
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_E_BAD_HANDLE);
    EXPECT_EQ(da3ZaroReader_GetModel(session.reader(), &model), DA3ZARO_E_BAD_HANDLE);
}

class KitUnderProtocol : public Kit, public ::testing::WithParamInterface<bool>
{
protected:
    CardImage card() const { return GetParam() ? TestCards::speakingT1(TestCards::standard()) : TestCards::standard(); }
};

INSTANTIATE_TEST_SUITE_P(T0AndT1, KitUnderProtocol, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& parameter) { return parameter.param ? "T1" : "T0"; });

TEST_P(KitUnderProtocol, SelectsAndReadsFilesInChunks)
{
    readerWithCard(card());
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);

    uint32_t size = 0;
    ASSERT_EQ(session.selectPath({ 0x00BE, 0x1D00 }, size), DA3ZARO_OK);
    EXPECT_EQ(size, 600u);
    EXPECT_EQ(session.lastStatus(), 0x9000) << "61xx was completed inside the kit";

    std::vector<uint8_t> area(1000);
    std::vector<uint32_t> progress;
    uint32_t length = 600;
    auto note = [](uint32_t done, uint32_t, void* data) { static_cast<std::vector<uint32_t>*>(data)->push_back(done); };
    ASSERT_EQ(da3Zaro_ReadBinary(session.card(), 0, area.data(), &length, note, &progress), DA3ZARO_OK);
    EXPECT_EQ(length, 600u);
    EXPECT_EQ(std::string(area.begin(), area.begin() + 600), TestCards::holderRecord());
    EXPECT_EQ(progress, (std::vector<uint32_t> { 255, 510, 600 }));

    length = 900;
    ASSERT_EQ(da3Zaro_ReadBinary(session.card(), 100, area.data(), &length, nullptr, nullptr), DA3ZARO_OK);
    EXPECT_EQ(length, 500u) << "the file ended first";
    EXPECT_EQ(std::string(area.begin(), area.begin() + 500), TestCards::holderRecord().substr(100));

    length = 10;
    EXPECT_EQ(da3Zaro_ReadBinary(session.card(), 600, area.data(), &length, nullptr, nullptr), DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6B00);
    EXPECT_EQ(da3Zaro_ReadBinary(session.card(), 0x8000, area.data(), &length, nullptr, nullptr), DA3ZARO_E_GENERAL);

    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0xBEEF, &size), DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6A82);
    EXPECT_EQ(session.selectPath({ 0x01D3 }, size), DA3ZARO_OK);
    EXPECT_EQ(size, 6u) << "a DF reports its total";
    EXPECT_EQ(session.selectPath({ 0x0E00 }, size), DA3ZARO_OK);
    EXPECT_EQ(size, 0u);

    std::string answer;
    ASSERT_EQ(session.transmit(bytesOf("00A40004023F0000"), answer), DA3ZARO_OK);
    EXPECT_EQ(hexOf(answer), "620B810203128201388302"
                             "3F00"
                             "9000")
        << "raw commands are completed too";
}

TEST_P(KitUnderProtocol, SignsAndDeciphersOnceVerified)
{
    readerWithCard(card());
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    uint32_t size = 0;
    ASSERT_EQ(session.selectPath({ 0x00BE }, size), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_CheckKey(session.card(), 1), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_CheckKey(session.card(), 2), DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6A88);

    const std::string digest(20, '\x42');
    const auto* input = reinterpret_cast<const uint8_t*>(digest.data());
    ASSERT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), DA3ZARO_MSE_SIGNATURE, 0x11, 1), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_COMPUTE_SIGNATURE, input, 20),
              DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6982);

    int32_t fingers = 0;
    EXPECT_EQ(da3Zaro_GetFingerCount(session.card(), &fingers), DA3ZARO_OK);
    EXPECT_EQ(fingers, 1);
    ASSERT_EQ(session.captureAndVerify(), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_COMPUTE_SIGNATURE, input, 20), DA3ZARO_OK);
    EXPECT_EQ(session.lastStatus(), 0x9000);
    std::string recovered;
    const std::string signature = session.lastData();
    ASSERT_EQ(signature.size(), 128u);
    ASSERT_TRUE(TestCards::key().verifyRecover(signature, recovered));
    EXPECT_EQ(recovered, digest);

    std::string cryptogram;
    ASSERT_TRUE(TestCards::key().encrypt("token key", cryptogram));
    ASSERT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), DA3ZARO_MSE_DECIPHERMENT, 0x11, 1), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_DECIPHER,
                                               reinterpret_cast<const uint8_t*>(cryptogram.data()), 128),
              DA3ZARO_OK);
    EXPECT_EQ(session.lastData(), "token key");

    uint8_t small[4];
    uint32_t length = sizeof small;
    EXPECT_EQ(da3Zaro_GetResponseData(session.card(), small, &length), DA3ZARO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 9u);
}

TEST_F(Kit, ClearsTheLastStatusWordWhenACommandStarts)
{
    readerWithCard();
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    uint16_t word = 0;
    EXPECT_EQ(da3Zaro_GetResponseStatus(session.card(), &word), DA3ZARO_E_GENERAL) << "nothing sent yet";

    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    uint32_t size = 0;
    ASSERT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_OK);
    EXPECT_EQ(session.lastStatus(), 0x9000);

    // Refused by the kit before anything is sent: the old 9000 is gone.
    EXPECT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_DECIPHER, nullptr, 0), DA3ZARO_E_GENERAL);
    EXPECT_EQ(session.lastStatus(), DA3ZARO_E_GENERAL);
    EXPECT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), 9, 0x11, 1), DA3ZARO_E_GENERAL);
    EXPECT_EQ(session.lastStatus(), DA3ZARO_E_GENERAL);

    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x1234, &size), DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6A82);
    ASSERT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_LEAVE_CARD), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_E_NO_CARD);
    EXPECT_EQ(session.lastStatus(), DA3ZARO_E_NO_CARD) << "not the 6A82 of the command before";
    uint8_t data[10];
    uint32_t length = sizeof data;
    EXPECT_EQ(da3Zaro_GetResponseData(session.card(), data, &length), DA3ZARO_E_NO_CARD);

    // A capture that never took place: no template, nothing sent.
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_SelectFile(session.card(), 0x3F00, &size), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_VerifyFingerprintSecure(session.card(), 0), DA3ZARO_E_GENERAL);
    EXPECT_EQ(session.lastStatus(), DA3ZARO_E_GENERAL);
}

TEST_F(Kit, ResetEndsTheCardSessionWhileLeavingKeepsIt)
{
    readerWithCard();
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    uint32_t size = 0;
    const std::string digest(20, '\x17');
    const auto* input = reinterpret_cast<const uint8_t*>(digest.data());

    ASSERT_EQ(session.selectPath({ 0x00BE }, size), DA3ZARO_OK);
    ASSERT_EQ(session.captureAndVerify(), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_ManageSecurityEnvironment(session.card(), DA3ZARO_MSE_SIGNATURE, 0x11, 1), DA3ZARO_OK);

    // Leave: verification, environment and current DF survive the reconnection.
    ASSERT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_LEAVE_CARD), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x9000);
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x00C1, &size), DA3ZARO_OK) << "still in DF 00BE";
    EXPECT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_COMPUTE_SIGNATURE, input, 20), DA3ZARO_OK);

    // Reset: all three are gone.
    ASSERT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_RESET_CARD), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x63C3);
    EXPECT_EQ(da3Zaro_SelectFile(session.card(), 0x00C1, &size), DA3ZARO_E_CARD_STATUS) << "back at the MF";
    ASSERT_EQ(session.captureAndVerify(), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_PerformSecurityOperation(session.card(), DA3ZARO_PSO_COMPUTE_SIGNATURE, input, 20),
              DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x6985) << "no security environment after the reset";

    // The reset security context command ends the verification too.
    EXPECT_EQ(da3Zaro_ResetSecurityContext(session.card()), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x63C3);

    // A reset asked for without a connection still resets the card.
    ASSERT_EQ(session.captureAndVerify(), DA3ZARO_OK);
    ASSERT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_LEAVE_CARD), DA3ZARO_OK);
    EXPECT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_RESET_CARD), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x63C3);
    EXPECT_EQ(da3Zaro_Disconnect(session.card(), 5), DA3ZARO_E_GENERAL);
}

TEST_F(Kit, PlaysTheFingerprintCaptureScripts)
{
    using Clock = std::chrono::steady_clock;
    const struct
    {
        const char* what;
        ReaderBehaviour script;
        int capturingPolls; // answers of "capturing" before the capture ends; -1: never ends
        int32_t verify;
        int32_t statusWord;
    } cases[] = {
        { "enrolled finger at the first poll", { PresentedFinger::enrolled, 0, 0 }, 0, DA3ZARO_OK, 0x9000 },
        { "enrolled finger after 3 polls", { PresentedFinger::enrolled, 3, 0 }, 3, DA3ZARO_OK, 0x9000 },
        { "another finger after 1 poll", { PresentedFinger::other, 1, 0 }, 1, DA3ZARO_E_CARD_STATUS, 0x63C2 },
        { "no finger ever", { PresentedFinger::none, 0, 0 }, -1, DA3ZARO_E_GENERAL, DA3ZARO_E_GENERAL },
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        readers().clear();
        const uint64_t reader = readerWithCard();
        readers().setFingerScript(reader, test.script);
        KitTestSession session;
        ASSERT_EQ(session.open(), DA3ZARO_OK);
        ASSERT_EQ(session.connect(), DA3ZARO_OK);

        ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_OK);
        int polls = 0;
        int32_t capturing = 1;
        while (capturing != 0 && polls < 50)
        {
            ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
            if (capturing != 0)
                ++polls;
        }
        EXPECT_EQ(polls, test.capturingPolls < 0 ? 50 : test.capturingPolls);
        EXPECT_EQ(da3Zaro_VerifyFingerprintSecure(session.card(), 0), test.verify);
        EXPECT_EQ(session.lastStatus(), test.statusWord);
        int32_t position = -1;
        EXPECT_EQ(da3Zaro_GetMatchedFingerPosition(session.card(), &position),
                  test.verify == DA3ZARO_OK ? DA3ZARO_OK : DA3ZARO_E_GENERAL);
        if (test.verify == DA3ZARO_OK)
        {
            EXPECT_EQ(position, 0);
        }
        EXPECT_EQ(da3ZaroReader_Abort(session.reader()), DA3ZARO_OK);
    }

    // The image's delay: the finger comes once the time has passed.
    readers().clear();
    const uint64_t reader = readerWithCard();
    readers().setFingerScript(reader, { PresentedFinger::enrolled, 0, 80 });
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_OK);
    const auto started = Clock::now();
    int32_t capturing = 1;
    while (capturing != 0 && Clock::now() - started < std::chrono::seconds(60))
    {
        ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(capturing, 0);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(80));

    // Abort drops the capture and its template.
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_Abort(session.reader()), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
    EXPECT_EQ(capturing, 0);
    EXPECT_EQ(da3Zaro_VerifyFingerprintSecure(session.card(), 0), DA3ZARO_E_GENERAL);
}

// A finger presented once reaches one capture: the next one waits for a finger until the script is set again.
TEST_F(Kit, AFingerPresentedOnceReachesOneCapture)
{
    const uint64_t reader = readerWithCard();
    ReaderBehaviour once { PresentedFinger::other, 0, 0 };
    once.once = true;
    readers().setFingerScript(reader, once);
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    int32_t capturing = 1;
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
    EXPECT_EQ(capturing, 0);
    EXPECT_EQ(da3Zaro_VerifyFingerprintSecure(session.card(), 0), DA3ZARO_E_CARD_STATUS);

    ASSERT_EQ(da3Zaro_Disconnect(session.card(), DA3ZARO_RESET_CARD), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_OK);
    for (int poll = 0; poll < 50; ++poll)
    {
        ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
        ASSERT_NE(capturing, 0) << "a finger presented once reached a second capture, at poll " << poll;
    }
    readers().setFingerScript(reader, { PresentedFinger::enrolled, 0, 0 });
    ASSERT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_OK);
    EXPECT_EQ(capturing, 0);
    EXPECT_EQ(da3Zaro_VerifyFingerprintSecure(session.card(), 0), DA3ZARO_OK);
}

TEST_F(Kit, ReadersWithoutSensorHaveNoCapture)
{
    const uint64_t reader = readers().addReader("ACME CardMan 3121 00 00", 0, false);
    readers().insertCard(reader, TestCards::standard());
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    int32_t capturing = 0;
    EXPECT_EQ(da3ZaroReader_StartCaptureTemplate(session.reader()), DA3ZARO_E_NO_CAPTURE);
    EXPECT_EQ(da3ZaroReader_IsCapturing(session.reader(), &capturing), DA3ZARO_E_NO_CAPTURE);
}

TEST_F(Kit, TransmitsRawCommands)
{
    readerWithCard();
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);

    const uint8_t verifyStatus[] = { 0x00, 0x20, 0x00, 0x08, 0x00 };
    const uint8_t productionData[] = { 0x00, 0xCA, 0x9F, 0x7F, 0x00 };
    da3ZaroCAPDU command = nullptr;
    ASSERT_EQ(da3ZaroCAPDU_FromBuffer(verifyStatus, 5, &command), DA3ZARO_OK);
    da3ZaroRAPDU response = nullptr;
    ASSERT_EQ(da3Zaro_TransmitAPDU(session.card(), command, &response), DA3ZARO_OK) << "any status word is an answer";
    uint8_t sw1 = 0;
    uint8_t sw2 = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 99;
    EXPECT_EQ(da3ZaroRAPDU_GetSW1(response, &sw1), DA3ZARO_OK);
    EXPECT_EQ(da3ZaroRAPDU_GetSW2(response, &sw2), DA3ZARO_OK);
    EXPECT_EQ(da3ZaroRAPDU_GetData(response, &data, &length), DA3ZARO_OK);
    EXPECT_EQ((sw1 << 8) | sw2, 0x63C3);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(da3ZaroCAPDU_Dispose(command), DA3ZARO_OK);
    EXPECT_EQ(da3ZaroCAPDU_Dispose(command), DA3ZARO_E_BAD_HANDLE);

    ASSERT_EQ(da3ZaroCAPDU_FromBuffer(productionData, 5, &command), DA3ZARO_OK);
    da3ZaroRAPDU older = response;
    ASSERT_EQ(da3Zaro_TransmitAPDU(session.card(), command, &response), DA3ZARO_OK);
    EXPECT_EQ(da3ZaroRAPDU_GetSW1(older, &sw1), DA3ZARO_E_BAD_HANDLE) << "the kit keeps only the last answer";
    ASSERT_EQ(da3ZaroRAPDU_GetData(response, &data, &length), DA3ZARO_OK);
    ASSERT_EQ(length, 45u);
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(data), length)),
              "9F7F2A" + hexOf(TestCards::productionData()));
    EXPECT_EQ(da3Zaro_TransmitAPDU(session.card(), nullptr, &response), DA3ZARO_E_BAD_HANDLE);
    da3ZaroCAPDU_Dispose(command);

    EXPECT_EQ(da3ZaroCAPDU_FromBuffer(verifyStatus, 3, &command), DA3ZARO_E_GENERAL);
    EXPECT_EQ(da3ZaroCAPDU_FromBuffer(nullptr, 5, &command), DA3ZARO_E_GENERAL);
}

struct EventLog
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::thread::id thread;
    da3ZaroManager toReinitialise = nullptr;

    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return names.size() >= count; });
    }

    static void note(const char* name, void* userData)
    {
        auto* log = static_cast<EventLog*>(userData);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->names.push_back(name);
        log->thread = std::this_thread::get_id();
        log->changed.notify_all();
    }

    // What the card manager does: dispose the kit from the kit's own thread and start it again.
    static void reinitialise(const char* name, void* userData)
    {
        auto* log = static_cast<EventLog*>(userData);
        da3ZaroManager_Dispose(log->toReinitialise);
        da3ZaroManager fresh = nullptr;
        da3ZaroManager_Initialize(&fresh);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->toReinitialise = fresh;
        log->names.push_back(name);
        log->changed.notify_all();
    }
};

TEST_F(Kit, CallsRemovalEventsOnItsOwnThread)
{
    const uint64_t reader = readerWithCard();
    const uint64_t second = readers().addReader("Second Reader 00 00");
    // Readers whose removal shows how far the kit's watcher has come.
    const uint64_t thirdMark = readers().addReader("Third Reader 00 00");
    const uint64_t fourthMark = readers().addReader("Fourth Reader 00 00");
    KitTestSession session;
    EventLog cards;
    EventLog gone;
    ASSERT_EQ(da3ZaroManager_SetCardRemovedEvent(session.manager(), &EventLog::note, &cards), DA3ZARO_OK);
    ASSERT_EQ(da3ZaroManager_SetReaderRemovedEvent(session.manager(), &EventLog::note, &gone), DA3ZARO_OK);

    readers().removeCard(reader);
    ASSERT_TRUE(cards.waitFor(1));
    EXPECT_EQ(cards.names.front(), imageReader);
    EXPECT_NE(cards.thread, std::this_thread::get_id());

    readers().removeReader(second);
    ASSERT_TRUE(gone.waitFor(1));
    EXPECT_EQ(gone.names.front(), "Second Reader 00 00");

    ASSERT_EQ(da3ZaroManager_SetCardRemovedEvent(session.manager(), nullptr, nullptr), DA3ZARO_OK);
    // The watcher's pass that finds the third reader gone finds the card put in before.
    readers().insertCard(reader, TestCards::standard());
    readers().removeReader(thirdMark);
    ASSERT_TRUE(gone.waitFor(2));
    // The pass that finds the fourth reader gone has dealt with the card's removal first.
    readers().removeCard(reader);
    readers().removeReader(fourthMark);
    ASSERT_TRUE(gone.waitFor(3));
    EXPECT_EQ(gone.names.back(), "Fourth Reader 00 00");
    EXPECT_EQ(cards.names.size(), 1u) << "a cleared event is not called";
}

TEST_F(Kit, LetsARemovalCallbackRestartTheKit)
{
    const uint64_t reader = readerWithCard();
    EventLog log;
    ASSERT_EQ(da3ZaroManager_Initialize(&log.toReinitialise), DA3ZARO_OK);
    const da3ZaroManager first = log.toReinitialise;
    ASSERT_EQ(da3ZaroManager_SetCardRemovedEvent(first, &EventLog::reinitialise, &log), DA3ZARO_OK);
    readers().removeCard(reader);
    ASSERT_TRUE(log.waitFor(1));
    int32_t count = 0;
    EXPECT_EQ(da3ZaroManager_GetReaderCount(first, &count), DA3ZARO_E_BAD_HANDLE);
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_NE(log.toReinitialise, nullptr);
    EXPECT_EQ(readerCount(log.toReinitialise), 1);
    EXPECT_EQ(da3ZaroManager_Dispose(log.toReinitialise), DA3ZARO_OK);
}

TEST_F(Kit, ShowsTheCardImageOfTheEnvironmentWhileItsFileExists)
{
    TemporaryFolder folder;
    const std::string path = folder.path + "/holder.card.json";
    const std::string away = folder.path + "/moved.card.json";
    CardImage image = TestCards::standard();
    image.reader = { PresentedFinger::other, 0, 0 };
    image.save(path);

    {
        KitTestSession noVariable;
        EXPECT_EQ(readerCount(noVariable.manager()), 0) << "no reader without the variable";
    }
    ::setenv(EmulatedReaders::imageVariable, path.c_str(), 1);
    KitTestSession session;
    ASSERT_EQ(readerCount(session.manager()), 1);
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    EXPECT_EQ(nameOf(session.reader()), "id3 Semiconductors BIOTHENTIC Emulated 00 00");
    int32_t model = 0;
    EXPECT_EQ(da3ZaroReader_GetModel(session.reader(), &model), DA3ZARO_OK);
    EXPECT_EQ(model, 1);
    ASSERT_NE(session.card(), nullptr);
    EXPECT_EQ(cardCount(session.manager()), 1);

    ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
    EXPECT_EQ(cardCount(session.manager()), 0) << "moving the file away takes the card out";
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    EXPECT_EQ(session.card(), nullptr);
    ASSERT_EQ(std::rename(away.c_str(), path.c_str()), 0);
    EXPECT_EQ(cardCount(session.manager()), 1);

    // The image's reader section presents another finger; the miss is written back.
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(session.captureAndVerify(), DA3ZARO_E_CARD_STATUS);
    EXPECT_EQ(session.lastStatus(), 0x63C2);
    EXPECT_EQ(CardImage::load(path).tryCounter, 2);

    ::unsetenv(EmulatedReaders::imageVariable);
    KitTestSession without;
    EXPECT_EQ(readerCount(without.manager()), 0);
}

TEST_F(Kit, KeepsTheTryCounterAcrossARestart)
{
    TemporaryFolder folder;
    const std::string path = folder.path + "/holder.card.json";
    CardImage image = TestCards::standard();
    image.reader = { PresentedFinger::other, 0, 0 };
    image.save(path);
    ::setenv(EmulatedReaders::imageVariable, path.c_str(), 1);
    {
        KitTestSession session;
        ASSERT_EQ(session.open(), DA3ZARO_OK);
        ASSERT_EQ(session.connect(), DA3ZARO_OK);
        EXPECT_EQ(session.captureAndVerify(), DA3ZARO_E_CARD_STATUS);
        EXPECT_EQ(session.captureAndVerify(), DA3ZARO_E_CARD_STATUS);
        EXPECT_EQ(session.lastStatus(), 0x63C1);
    }
    readers().clear(); // as after a restart of the program: nothing in memory
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x63C1);
}

TEST_F(Kit, TakesAnImageFileReplacedByAnotherForAnotherCard)
{
    TemporaryFolder folder;
    const std::string path = folder.path + "/holder.card.json";
    TestCards::standard().save(path);
    ::setenv(EmulatedReaders::imageVariable, path.c_str(), 1);
    KitTestSession session;
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    const da3ZaroCard first = session.card();

    CardImage other = TestCards::standard();
    other.tryLimit = 5;
    other.tryCounter = 5;
    other.save(folder.path + "/other.card.json");
    ASSERT_EQ(std::rename((folder.path + "/other.card.json").c_str(), path.c_str()), 0);

    uint32_t size = 0;
    EXPECT_EQ(da3Zaro_SelectFile(first, 0x3F00, &size), DA3ZARO_E_NO_CARD);
    ASSERT_EQ(session.open(), DA3ZARO_OK);
    ASSERT_NE(session.card(), first);
    ASSERT_EQ(session.connect(), DA3ZARO_OK);
    EXPECT_EQ(verificationStatus(session), 0x63C5);
}

} // namespace
