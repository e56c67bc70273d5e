#include "app/control/AppController.h"

#include "app/control/ControllerTimers.h"
#include "app/control/QuitWithWakeUp.h"
#include "app/control/common/ShownCause.h"
#include "app/control/common/ViewCalls.h"
#include "app/control/document/DocumentProgress.h"
#include "app/control/document/ShownSignatureCheck.h"
#include "app/text/StatusStamp.h"
#include "app/text/WideText.h"
#include "services/comms/CommsManager.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAuthenticationService.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/interfaces/IExplorerSupportService.h"
#include "services/interfaces/ISignerSupportService.h"
#include "services/parser/DocumentCopy.h"
#include "services/signer/SignatureChecker.h"
#include "views/look/ProgramDialogs.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace
{
const int cardCheckMilliseconds = 3200;

/**
    Waits for the card's test made ahead while the message loop runs: the window paints meanwhile, and what
    comes is held by the operation that waits. Without a message loop on this thread, returns at once.
*/
void waitForCardTestDispatching(const std::future<std::string>& test)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || !messages->isThisTheMessageThread())
        return;
    // Steps of a millisecond or so: the title follows the card's answer closely. A quit ends the wait.
    while (test.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        if (!messages->runDispatchLoopUntil(1))
            return;
}
} // namespace

AppController::AppController() : AppController(std::make_shared<kvservice::ServiceFactory>()) {}

AppController::AppController(std::shared_ptr<kvservice::ServiceFactory> factory) : AppController(ServicesLater {})
{
    takeServices(std::move(factory));
}

AppController::AppController(ServicesLater)
    : document(work, { [this](const juce::String& title, const juce::String& text)
                       { viewcalls::alertLater(views, title, text, juce::MessageBoxIconType::WarningIcon); } }),
      signatureCheck(std::make_unique<ShownSignatureCheck>(services, document, work, views, *this)),
      progress(std::make_unique<DocumentProgress>(services, document, work, views, *signatureCheck, *this))
{
    quitRequest = [] { quitwithwakeup::quit(); };
}

void AppController::takeServices(std::shared_ptr<kvservice::ServiceFactory> factory)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert(services.factory == nullptr && factory != nullptr);
    services.take(std::move(factory));
}

AppController::~AppController()
{
    *aliveToken = false;
    if (cardTestAhead.valid())
        cardTestAhead.wait();
    // What the views no longer show is not written now: the end of the program paid what was owed.
    work.stop();
    views.signatureList.clear();
    incoming.entries()->clear();
    for (const auto which : { BackgroundWork::Timer::card, BackgroundWork::Timer::followUp })
        work.remove(which);
    document.forget();
    if (auto* made = work.madePool())
        made->removeAllJobs(true, 5000);
    services.release();
}

void AppController::testCardAhead()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (cardTestAhead.valid())
        return;
    try
    {
        // Nothing else uses the card before the first identification: the test cannot disturb a card in use.
        cardTestAhead =
            std::async(std::launch::async, [service = services.authentication] { return service->selfTest(); });
    }
    catch (const std::system_error&)
    {
        // Without a thread the first identification tests the card itself.
    }
}

void AppController::takeCardTestAhead(std::future<std::string> startedTest)
{
    if (!cardTestAhead.valid())
        cardTestAhead = std::move(startedTest);
}

void AppController::identifyUser()
{
    for (;;)
    {
        if (cardTestAhead.valid())
        {
            waitForCardTestDispatching(cardTestAhead);
            cardTestAhead.get();
        }
        else
            services.authentication->selfTest();
        cardHolder = services.authentication->getCurrentUser();
        displayName = widetext::toJuce(cardHolder.getName());
        if (isHolderKnown())
        {
            showHolderInViews();
            if (views.mainWindow != nullptr)
                views.mainWindow->setName(TRANS("Kavro client for [") + displayName + "]");
            startCardCheck();
            return;
        }

        const auto window = programdialogs::makeAlert(
            displayName,
            TRANS("A proper card reader and card have not been detected.\nPlease ensure the device is "
                  "connected and a valid kavro card is slotted inside."),
            juce::MessageBoxIconType::WarningIcon);
        window->addButton(TRANS("Retry"), 2, juce::KeyPress(juce::KeyPress::returnKey));
        window->addButton(TRANS("Exit"), 1, juce::KeyPress(juce::KeyPress::escapeKey));
        if (window->runModalLoop() != 2)
        {
            requestQuit();
            return;
        }
    }
}

void AppController::showHolderInViews()
{
    if (!isHolderKnown())
        return;
    const auto line = "[" + displayName + "]";
    viewcalls::setDocInfo(views, line);
    viewcalls::setEnvelopeInfo(views, line);
    viewcalls::setSignatureInfo(views, line);
    // Told once the holder is known, and again on the views made later: on the Envelope's warning line, and on the
    // Signatures line, which a start without a document shows.
    const auto recordWarning = followUp.acceptances().startWarning();
    if (recordWarning.isNotEmpty())
    {
        viewcalls::setWarning(views, recordWarning);
        viewcalls::keepSignatureOutcome(views, statusstamp::now() + followUp.acceptances().startLine(), {});
    }
}

void AppController::stopBackgroundWork()
{
    if (!work.stop())
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
            TRANS("A task in the background did not stop when asked: it goes on alone, and what it finds is no "
                  "longer shown."),
            TRANS("OK"));
    // A merge the stopped job put in memory reaches its file before anything else is done with the document.
    work.payOwedWrite([this] { document.write(); });
}

kvinterfaces::KavroUser AppController::getCardHolder() const
{
    return cardHolder;
}

void AppController::startCardCheck()
{
    JUCE_ASSERT_MESSAGE_THREAD
    work.start(BackgroundWork::Timer::card, std::make_unique<CheckCard>(*this), cardCheckMilliseconds);
}

void AppController::stopCardCheck()
{
    JUCE_ASSERT_MESSAGE_THREAD
    work.pause(BackgroundWork::Timer::card);
}

void AppController::checkCardPresence()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isQuitDecided())
        return;
    // The program ends 1500 ms after the alert is on the screen, not after the check: the alert itself comes
    // 500 ms later and takes a moment to build, which left it on the screen for a fraction of a second.
    auto alive = aliveToken;
    auto quitSoonAfter = [this, alive]
    {
        juce::Timer::callAfterDelay(cardGoneQuitMilliseconds,
                                    [this, alive]
                                    {
                                        if (*alive)
                                            requestQuit();
                                    });
    };
    try
    {
        if (services.authentication->isCardPresent())
            return;
        stopCardCheck();
        viewcalls::alertLater(views, TRANS("Operation"), TRANS("Card taken out,\nclosing the application."),
                              juce::MessageBoxIconType::WarningIcon, quitSoonAfter);
    }
    catch (const std::exception& failure)
    {
        stopCardCheck();
        const auto cause = showncause::of(failure);
        viewcalls::alertLater(views, TRANS("Error"), cause + TRANS("\nCard reader error,\nclosing the application."),
                              juce::MessageBoxIconType::WarningIcon, quitSoonAfter);
    }
}
