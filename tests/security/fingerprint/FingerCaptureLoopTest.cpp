// The capture loop against the emulated reader and card, with the pause
// replaced by a counter so that no test waits.

#include "security/fingerprint/FingerCaptureLoop.h"
#include "tests/security/fingerprint/EmulatedFingerCard.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace
{
using fingertest::EmulatedFingerCard;
using fingertest::presenting;
using kvcardkit::PresentedFinger;

class FingerCaptureLoopTest : public ::testing::Test
{
protected:
    // Runs the loop once; the hooks record what a window would show.
    void runLoop()
    {
        kvcard::FingerCaptureLoop::Hooks hooks;
        hooks.stopRequested = [this] { return stopAfterPauses >= 0 && pauses >= stopAfterPauses; };
        hooks.pause = [this](int milliseconds)
        {
            EXPECT_EQ(milliseconds, 800);
            ++pauses;
            if (onPause)
                onPause(pauses);
        };
        hooks.showTriesLeft = [this](int triesLeft)
        {
            triesShown.push_back(triesLeft);
            if (onTry)
                onTry(triesLeft);
        };
        hooks.showProgress = [this](double progress) { progressShown.push_back(progress); };
        kvcard::FingerCaptureLoop(*card.manager, hooks).run();
    }

    kvcard::IdentificationState state() const { return card.manager->identificationState; }

    EmulatedFingerCard card;
    int pauses = 0;
    int stopAfterPauses = -1;
    std::function<void(int)> onPause;
    std::function<void(int)> onTry;
    std::vector<int> triesShown;
    std::vector<double> progressShown;
};

TEST_F(FingerCaptureLoopTest, EnrolledFingerIsMatchedAndConfirmedByTheCard)
{
    card.insertCard(3, presenting(PresentedFinger::enrolled, 3));
    runLoop();

    EXPECT_EQ(state(), kvcard::holderVerified);
    EXPECT_TRUE(card.cardHolderVerified());
    EXPECT_EQ(triesShown, std::vector<int>({ 3 }));
    // Started in cycle 20, awaited in 19, found captured at the start of 18
    // (which then has nothing to wait for).
    EXPECT_EQ(progressShown, std::vector<double>({ 1.0, 0.95, 0.9 }));
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(card.cardTryCounter(), 3);
    EXPECT_EQ(card.manager->triesLeft, 3) << "the window never changes the manager's count";
}

TEST_F(FingerCaptureLoopTest, MissWithTwoTriesLeftResetsTheCardAndTriesAgain)
{
    card.insertCard(3, presenting(PresentedFinger::other));
    onTry = [this](int triesLeft)
    {
        if (triesLeft == 2)
        {
            // The miss has ended the session: the card is no longer connected
            // (a reset), and the next try captures anew.
            std::int32_t count = 0;
            EXPECT_EQ(da3Zaro_GetFingerCount(card.manager->card, &count), DA3ZARO_E_NO_CARD);
            EXPECT_EQ(state(), kvcard::identificationNoMatch);
            card.present(PresentedFinger::enrolled);
        }
    };
    runLoop();

    EXPECT_EQ(triesShown, std::vector<int>({ 3, 2 }));
    EXPECT_EQ(state(), kvcard::holderVerified);
    EXPECT_TRUE(card.cardHolderVerified());
    EXPECT_EQ(pauses, 2) << "one capture per try";
    EXPECT_EQ(progressShown, std::vector<double>({ 1.0, 1.0 })) << "each try counts its 20 cycles afresh";
}

struct RefusalCase
{
    const char* name;
    int cardTries;
    int managerTries;
    std::vector<int> triesShown;
    kvcard::IdentificationState verdict;
    int cardTryCounterAfter;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class FingerCaptureRefusalTest : public FingerCaptureLoopTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(FingerCaptureRefusalTest, EndsWithTheCardsVerdict)
{
    const auto& refusal = GetParam();
    card.insertCard(refusal.cardTries, presenting(PresentedFinger::other));
    card.manager->triesLeft = refusal.managerTries;
    runLoop();

    EXPECT_EQ(triesShown, refusal.triesShown);
    EXPECT_EQ(state(), refusal.verdict);
    EXPECT_FALSE(card.cardHolderVerified());
    EXPECT_EQ(card.cardTryCounter(), refusal.cardTryCounterAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FingerCaptureRefusalTest,
    ::testing::Values(
        // Every try missed: 63C2, 63C1, then 63C0.
        RefusalCase { "EveryTryMissed", 3, 3, { 3, 2, 1 }, kvcard::identificationAttemptsExhausted, 0 },
        // The last try missed: 63C0.
        RefusalCase { "LastTryMissed", 1, 1, { 1 }, kvcard::identificationAttemptsExhausted, 0 },
        // The reference was blocked after the probe counted the tries: 6983.
        RefusalCase { "ReferenceBlocked", 0, 2, { 2 }, kvcard::identificationAttemptsExhausted, 0 }),
    [](const ::testing::TestParamInfo<RefusalCase>& refusal) { return std::string(refusal.param.name); });

TEST_F(FingerCaptureLoopTest, NoFingerInTwentyCyclesTimesOutAndStopsTheCapture)
{
    card.insertCard(3, presenting(PresentedFinger::none));
    runLoop();

    EXPECT_EQ(state(), kvcard::identificationCapturing);
    EXPECT_EQ(pauses, 20);
    ASSERT_EQ(progressShown.size(), 20u);
    EXPECT_DOUBLE_EQ(progressShown.front(), 1.0);
    EXPECT_DOUBLE_EQ(progressShown.back(), 0.05);
    EXPECT_FALSE(card.readerIsCapturing()) << "the capture outlived the window";
    EXPECT_FALSE(card.cardHolderVerified());
}

TEST_F(FingerCaptureLoopTest, StopRequestEndsWithoutVerdictAndAbortsTheCapture)
{
    card.insertCard(3, presenting(PresentedFinger::none));
    stopAfterPauses = 3;
    runLoop();

    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(progressShown.size(), 3u);
    EXPECT_EQ(state(), kvcard::identificationCapturing) << "no verdict: still the capture's state";
    EXPECT_FALSE(card.readerIsCapturing());
    EXPECT_FALSE(card.cardHolderVerified());
    EXPECT_EQ(card.cardTryCounter(), 3);
}

// A blocked reference (6983 at the probe) asks for no finger and tells the
// holder that the attempts are exhausted, not an unknown failure.
TEST_F(FingerCaptureLoopTest, NoTriesLeftEndsAtOnceWithAttemptsExhausted)
{
    card.insertCard(0, presenting(PresentedFinger::enrolled));
    ASSERT_EQ(card.manager->triesLeft, 0) << "a blocked card leaves no tries";
    card.manager->identificationState = kvcard::holderNotVerified;
    runLoop();

    EXPECT_TRUE(triesShown.empty());
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(state(), kvcard::identificationAttemptsExhausted);
    EXPECT_FALSE(card.readerIsCapturing());
    EXPECT_FALSE(card.cardHolderVerified());
}

TEST_F(FingerCaptureLoopTest, CardWithoutEnrolledFingerEndsWithoutCapture)
{
    auto image = fingertest::validCardImage(3, presenting(PresentedFinger::enrolled));
    image.fingerTemplates.clear();
    card.readers.insertCard(card.readerId, image);
    ASSERT_EQ(card.manager->probe(), kvcard::cardValid);
    runLoop();

    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(state(), kvcard::holderNotVerified);
    EXPECT_FALSE(card.readerIsCapturing());
}

// A capture that ends without a template (stopped by someone else) leaves
// the card nothing to match: whatever the card answered before must never
// pass for a match.
TEST_F(FingerCaptureLoopTest, CaptureEndedWithoutTemplateIsNoMatch)
{
    card.insertCard(3, presenting(PresentedFinger::none));
    onPause = [this](int) { da3ZaroReader_Abort(card.manager->reader); };
    runLoop();

    EXPECT_NE(state(), kvcard::holderVerified);
    EXPECT_FALSE(card.cardHolderVerified());
    EXPECT_EQ(card.cardTryCounter(), 3);
}

TEST_F(FingerCaptureLoopTest, CardRemovedWhileWaitingEndsWithoutVerdict)
{
    card.insertCard(3, presenting(PresentedFinger::enrolled, 5));
    onPause = [this](int) { card.readers.removeCard(card.readerId); };
    runLoop();

    EXPECT_EQ(state(), kvcard::identificationCapturing) << "a kit failure leaves the state as it stood";
}

} // namespace
