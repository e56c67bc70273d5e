#include "security/fingerprint/FingerCaptureLoop.h"

#include "platform/cardkit/da3zaro.h"
#include "security/card/CardApdu.h"
#include "security/card/CardManager.h"

#include <cstdint>
#include <utility>

namespace kvcard
{
namespace
{
constexpr std::uint16_t statusSuccess = 0x9000;
constexpr std::uint16_t statusNoMatchNoTriesLeft = 0x63C0;
constexpr std::uint16_t statusAuthenticationBlocked = 0x6983;

bool isNoMatchWithTriesLeft(std::uint16_t statusWord)
{
    return statusWord > statusNoMatchNoTriesLeft && statusWord <= 0x63CF;
}
} // namespace

FingerCaptureLoop::FingerCaptureLoop(CardManager& cardManager, Hooks loopHooks)
    : manager(cardManager), hooks(std::move(loopHooks))
{
}

void FingerCaptureLoop::run()
{
    int triesLeft = manager.triesLeft;
    if (triesLeft <= 0)
    {
        noteBlockedReference();
        return;
    }
    while (triesLeft > 0 && runOneTry(triesLeft) == TryOutcome::retry)
    {
    }
    // Whatever ended the loop (a stop request, the time-out, a kit failure),
    // the reader must not go on capturing for a window that is gone.
    abortOwnCapture();
}

FingerCaptureLoop::TryOutcome FingerCaptureLoop::runOneTry(int& triesLeft)
{
    hooks.showTriesLeft(triesLeft);
    if (!awaitFinger())
        return TryOutcome::finished;
    return matchCapturedFinger(triesLeft);
}

// Answers true once a finger was captured; false on a stop request, a kit
// failure, a card without enrolled fingers or when the cycles ran out.
bool FingerCaptureLoop::awaitFinger()
{
    for (int cycle = cyclesPerTry; cycle >= 1; --cycle)
    {
        if (hooks.stopRequested())
            return false;
        hooks.showProgress(static_cast<double>(cycle) / cyclesPerTry);

        bool pauseNow = false;
        {
            const auto lock = manager.lockCard();
            if (manager.identificationState == identificationCapturing)
            {
                std::int32_t capturing = 0;
                if (da3ZaroReader_IsCapturing(manager.reader, &capturing) != DA3ZARO_OK)
                    return false;
                pauseNow = capturing != 0;
            }
            else
            {
                std::int32_t fingers = 0;
                if (da3Zaro_Connect(manager.card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1) != DA3ZARO_OK ||
                    da3Zaro_GetFingerCount(manager.card, &fingers) != DA3ZARO_OK || fingers < 1 ||
                    da3ZaroReader_StartCaptureTemplate(manager.reader) != DA3ZARO_OK)
                    return false;
                captureRunning = true;
                manager.identificationState = holderNotVerified;
                pauseNow = true;
            }
        }
        if (pauseNow)
            hooks.pause(pauseMilliseconds);

        const auto lock = manager.lockCard();
        std::int32_t capturing = 0;
        if (da3ZaroReader_IsCapturing(manager.reader, &capturing) != DA3ZARO_OK)
            return false;
        if (capturing == 0)
        {
            captureRunning = false;
            return true;
        }
        manager.identificationState = identificationCapturing;
    }
    return false;
}

FingerCaptureLoop::TryOutcome FingerCaptureLoop::matchCapturedFinger(int& triesLeft)
{
    const auto lock = manager.lockCard();
    if (da3Zaro_VerifyFingerprintSecure(manager.card, fingerToMatch) == DA3ZARO_OK)
    {
        confirmMatch();
        return TryOutcome::finished;
    }

    std::uint16_t statusWord = 0;
    if (da3Zaro_GetResponseStatus(manager.card, &statusWord) != DA3ZARO_OK)
        return TryOutcome::finished;

    if (statusWord == statusSuccess)
    {
        // The match counts only once the card itself confirms it.
        confirmMatch();
        return TryOutcome::finished;
    }

    // The card's verdict is final for this connection: start the next try afresh.
    da3Zaro_Disconnect(manager.card, DA3ZARO_RESET_CARD);
    if (statusWord == statusNoMatchNoTriesLeft || statusWord == statusAuthenticationBlocked)
    {
        manager.identificationState = identificationAttemptsExhausted;
        return TryOutcome::finished;
    }
    if (isNoMatchWithTriesLeft(statusWord))
    {
        manager.identificationState = identificationNoMatch;
        triesLeft = statusWord & 0x0F;
        return TryOutcome::retry;
    }
    manager.identificationState = identificationCardError;
    return TryOutcome::finished;
}

// With no try left the card is not asked to match; its verification status tells a blocked reference (6983,
// 63C0) from other refusals, so that the holder hears that the attempts are exhausted.
void FingerCaptureLoop::noteBlockedReference()
{
    const auto lock = manager.lockCard();
    if (manager.card == nullptr ||
        da3Zaro_Connect(manager.card, DA3ZARO_SHARE_SHARED, DA3ZARO_PROTOCOL_T0_OR_T1) != DA3ZARO_OK)
        return;
    std::uint8_t area[2] = {};
    std::uint32_t length = sizeof(area);
    const auto answer = transmitApdu(manager.card, area, length, verifyStatusCommand);
    if (answer == statusAuthenticationBlocked || answer == statusNoMatchNoTriesLeft)
        manager.identificationState = identificationAttemptsExhausted;
}

void FingerCaptureLoop::confirmMatch()
{
    std::int32_t position = 0;
    if (da3Zaro_GetMatchedFingerPosition(manager.card, &position) == DA3ZARO_OK)
        manager.identificationState = holderVerified;
}

void FingerCaptureLoop::abortOwnCapture()
{
    if (!captureRunning)
        return;
    const auto lock = manager.lockCard();
    da3ZaroReader_Abort(manager.reader);
    captureRunning = false;
}
} // namespace kvcard
