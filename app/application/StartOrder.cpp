#include "app/application/StartOrder.h"

#include "app/control/AppController.h"
#include "services/factory/ServiceFactory.h"

#include <cstdlib>

namespace startorder
{
StartOrder::StartOrder(ServicesMaker makeServices)
    : servicesMaker(makeServices != nullptr ? std::move(makeServices) : ServicesMaker(cardstart::programServices))
{
}

void StartOrder::beforeFramework(const std::function<juce::String()>& chooseLanguage, Card card,
                                 const std::function<void()>& openDisplay)
{
    language = chooseLanguage();
    languageChosen = true;
    fontScan = std::make_unique<fontfolder::DefaultFontScan>();
    openDisplay();
    // From here on threads run: nothing changes the environment or the locale any more, and nothing forks.
    // The card's thread makes the services, whose making sets OpenSSL up first: a thread of its own for that
    // would only wait for the same set-up and take a core from the display's.
    if (card == Card::testAhead)
        cardTest = std::make_unique<cardstart::EarlyCardTest>(std::this_thread::get_id(), servicesMaker);
    else
        cryptoSetUp = std::make_unique<cryptostart::EarlyCryptoSetUp>();
    fontScan->start();
}

void StartOrder::openDisplay()
{
    // An unset DISPLAY names none: the framework would try ":0.0", another session's display. The application
    // says so once it starts.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return;
    juce::initialiseJuce_GUI();
    juce::Desktop::getInstance();
}

void StartOrder::endEarly()
{
    if (fontScan != nullptr)
        fontScan->finish();
    if (cardTest != nullptr)
        cardTest->wait();
    if (cryptoSetUp != nullptr)
        cryptoSetUp->wait();
}

juce::String StartOrder::onceDisplayIsOpen(const std::function<juce::String()>& chooseLanguage)
{
    if (!languageChosen)
    {
        language = chooseLanguage();
        languageChosen = true;
    }
    if (fontScan != nullptr)
        fontScan->finish();
    textCursor = std::make_unique<cursorstart::EarlyTextCursor>();
    return language;
}

std::unique_ptr<AppController> StartOrder::makeControllerAhead()
{
    return std::make_unique<AppController>(AppController::ServicesLater {});
}

void StartOrder::giveServices(AppController& controller)
{
    if (cardTest == nullptr)
    {
        controller.takeServices(servicesMaker(std::this_thread::get_id()));
        controller.testCardAhead();
        return;
    }
    controller.takeServices(cardTest->takeServices());
    controller.takeCardTestAhead(cardTest->takeTest());
}
} // namespace startorder
