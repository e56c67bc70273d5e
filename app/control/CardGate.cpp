#include "app/control/CardGate.h"

#include "app/control/common/ControllerServices.h"
#include "app/control/common/ShownCause.h"
#include "security/card/CardCodes.h"
#include "security/card/CardManager.h"
#include "security/fingerprint/FingerVerify.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAuthenticationService.h"

#include <memory>

namespace
{
void showError(const juce::String& text)
{
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS("Error"), text, "OK");
}

/** The refusal text of a card status; empty for a valid card. */
juce::String cardStatusText(kvcard::CardStatus status)
{
    switch (int(status))
    {
    case kvcard::cardValid:
        return {};
    case kvcard::cardReaderError:
        return TRANS("Card reader error! ...please check the installation and retry");
    case kvcard::cardFailure:
        return TRANS("Card error! ...please check the installation and retry");
    case kvcard::cardNoReader:
        return TRANS("No reader connected! ...please connect a Biothentic card reader");
    case kvcard::cardWrongReaderTypes:
        return TRANS("Card readers connected, none of proper type! ...please connect a Biothentic card reader");
    case kvcard::cardWrongReader:
        return TRANS("Wrong reader connected! ...please change for a Biothentic card reader");
    case kvcard::cardNoCard:
        return "No card detected! ...please insert your kavro card";
    case kvcard::cardWrongCard:
    case kvcard::cardEmpty:
    case kvcard::cardCorrupted:
    case 32:
    case kvcard::cardNotEnrolled:
    case kvcard::cardInitialised:
        return "Wrong card in reader! ...please insert a valid kavro card";
    default:
        return TRANS("Card error! ...please check the installation and retry");
    }
}

/**
    Lets the holder match the finger and runs the operation on a match; the card is released on every path.
    ran tells whether the operation ran, also when something after it throws.
*/
void identifyAndRun(const std::function<void(juce::String& status)>& operation, juce::String& status,
                    const std::shared_ptr<kvcard::CardManager>& cardManager, bool& ran)
{
    cardManager->readRegisteredInfo();
    bool finished = false;
    {
        FingerVerify window(cardManager);
        finished = window.runThread();
    }
    if (!finished)
    {
        cardManager->releaseCard();
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::InfoIcon, TRANS("Warning"),
                                          TRANS("Identification canceled by user! ... please retry"), "OK");
        return;
    }
    const int state = int(cardManager->identificationState.load());
    switch (state)
    {
    case kvcard::holderVerified:
        ran = true;
        operation(status);
        cardManager->releaseCard();
        return;
    case 7:
    case 8:
        cardManager->releaseCard();
        showError(TRANS("Identification failure or canceled on Time-out! ... please retry"));
        return;
    case 2:
        showError(TRANS("Card error! ... the card is unreliable, retry or replace"));
        break;
    case 3:
        showError(TRANS("Card reader error! ...please check the installation and retry"));
        break;
    case 4:
        showError(TRANS("Card driver error! ... the card access software must be re-installed"));
        break;
    case 5:
        showError(TRANS("No finger recorded on the card! ... please replace the card"));
        break;
    case 6:
        showError(TRANS("All identification attempts exhausted! ... please replace the card"));
        break;
    default:
        showError(TRANS("Unknown error during identification! ...please restart with installation"));
        break;
    }
    // The holder was not verified: the card is let go on every refusal.
    cardManager->releaseCard();
}
} // namespace

void CardGate::run(const std::function<void(juce::String& status)>& operation, juce::String& status)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The gate's dialogs run nested loops, in which a second click could start another gated operation.
    if (busy)
        return;
    const juce::ScopedValueSetter<bool> running(busy, true);
    cardCheck.stopCardCheck();
    bool ran = false;
    try
    {
        auto cardManager = services.factory->getCardManager();
        cardManager->reinitialize();
        const auto cardStatus = cardManager->probe();
        if (cardStatus != kvcard::cardValid)
            showError(cardStatusText(cardStatus));
        else
            identifyAndRun(operation, status, cardManager, ran);
        services.authentication->selfTest();
    }
    catch (const std::exception& failure)
    {
        // An operation that ran keeps its status: the caller still shows and saves its result.
        if (!ran)
            status.clear();
        showError(showncause::of(failure));
    }
    cardCheck.startCardCheck();
}
