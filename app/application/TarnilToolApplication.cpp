#include "app/application/TarnilToolApplication.h"

#include "app/application/LaterStarts.h"
#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "app/control/common/ShownCause.h"
#include "gui/StrandedInput.h"
#include "services/signer/SignerTranslation.h"
#include "views/look/PreparedTypefaces.h"

#include <cstdio>
#include <cstdlib>

namespace
{
std::string translateForServices(const std::string& key)
{
    return juce::translate(juce::String::fromUTF8(key.c_str())).toStdString();
}

// How often, and how far apart, a restored window is looked at before it is painted whole: about five seconds.
constexpr int restoreChecks = 100;
constexpr int restoreCheckMilliseconds = 50;

/** A window manager may expose a window it restores before it records the window as no longer minimised; the
    framework then skips that paint and the window stays black. Paints it whole once it shows again. */
void repaintOnceRestored(juce::Component::SafePointer<juce::Component> window, int checksLeft)
{
    juce::Timer::callAfterDelay(restoreCheckMilliseconds,
                                [window, checksLeft]
                                {
                                    if (window == nullptr)
                                        return;
                                    auto* peer = window->getPeer();
                                    if (peer != nullptr && !peer->isMinimised() && window->isShowing())
                                        window->repaint();
                                    else if (checksLeft > 0)
                                        repaintOnceRestored(window, checksLeft - 1);
                                });
}
} // namespace

TarnilToolApplication::TarnilToolApplication() : start(std::make_unique<startorder::StartOrder>()) {}

TarnilToolApplication::TarnilToolApplication(std::unique_ptr<singleinstance::InstanceServer> server,
                                             const juce::String& startRefusal,
                                             std::unique_ptr<startorder::StartOrder> startBegun)
    : instanceServer(std::move(server)), refusal(startRefusal),
      start(startBegun != nullptr ? std::move(startBegun) : std::make_unique<startorder::StartOrder>())
{
}

TarnilToolApplication::~TarnilToolApplication()
{
    if (instanceServer != nullptr)
        instanceServer->stop();
    deleteInOrder(mainWindow, controller);
    kvservice::setSignerTranslation(nullptr);
    preparedtypefaces::withdraw();
}

void TarnilToolApplication::deleteInOrder(std::unique_ptr<MainWindow>& window,
                                          std::unique_ptr<AppController>& controller)
{
    // Not the controller first: the Document view and the window reach it from their destructors, and the
    // list boxes' models point into its lists until the Signatures view goes.
    if (controller != nullptr)
        controller->stopBackgroundWork();
    window.reset();
    controller.reset();
}

const juce::String TarnilToolApplication::getApplicationName()
{
    return "Tarnil";
}

const juce::String TarnilToolApplication::getApplicationVersion()
{
    return "1.9.15.0";
}

bool TarnilToolApplication::moreThanOneInstanceAllowed()
{
#if JUCE_LINUX
    // The instance channel that main() opens keeps one program per user. The framework's own check here is a
    // lock file shared by every user of the machine and a hand-over that does nothing: it would end any later
    // start silently, another user's included.
    return true;
#else
    return false;
#endif
}

juce::StringArray TarnilToolApplication::startMessages(const juce::String& commandLine, bool firstStart)
{
    juce::StringArray messages;
    if (firstStart)
        messages.add(actionmessage::make("INIT", "da3zaro"));
    if (commandLine.isNotEmpty())
        messages.add(actionmessage::make("COMMAND", commandLine));
    else
        messages.add(actionmessage::make("QUERY", "incoming"));
    return messages;
}

juce::String TarnilToolApplication::noDisplayText()
{
    const char* display = std::getenv("DISPLAY");
    return "Tarnil needs a graphical desktop, but no display could be opened (DISPLAY " +
           (display == nullptr || *display == 0 ? juce::String("is not set")
                                                : "is \"" + juce::String::fromUTF8(display) + "\"") +
           ").";
}

void TarnilToolApplication::endStart(const juce::String& title, const juce::String& text)
{
    start->endEarly();
    std::fprintf(stderr, "%s\n", (title + ": " + text).toRawUTF8());
    const char* displayName = std::getenv("DISPLAY");
    if (displayName != nullptr && *displayName != 0 &&
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    setApplicationReturnValue(1);
    quit();
}

void TarnilToolApplication::initialise(const juce::String& commandLine)
{
    if (refusal.isNotEmpty())
    {
        endStart("Tarnil is already running", refusal);
        return;
    }
    // Without a display no window can be placed: say so instead of failing on the first one. An unset
    // DISPLAY names none (the framework would try ":0.0", another session's display).
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == 0 ||
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        endStart("Tarnil", noDisplayText());
        return;
    }
    strandedinput::watch();
    const juce::String language = start->onceDisplayIsOpen([] { return MainWindow::chooseLanguage(); });
    // The controller, the window and its first view are made while the card's thread makes the services.
    controller = start->makeControllerAhead();
    mainWindow = std::make_unique<MainWindow>(language);
    mainWindow->attach(*controller, MainWindow::HiddenViews::buildOnRequest);
    try
    {
        start->giveServices(*controller);
    }
    catch (const std::exception& failure)
    {
        // Without its services the program cannot do anything: the window, never shown, goes with the
        // controller, then the user is told why, in the user's language, and the start ends in order.
        deleteInOrder(mainWindow, controller);
        MainWindow::installTranslations(language);
        endStart("Tarnil", TRANS("The program cannot start:\n") + showncause::of(failure));
        return;
    }
    kvservice::setSignerTranslation(&translateForServices);
    idleMemory = std::make_unique<IdleMemory>();
    mainWindow->placeAndShow();
    addActionListener(controller.get());
    // From the quit's decision on, a later start finds no running program to hand over to and starts afresh.
    controller->onQuitDecided = [this] { instanceServer.reset(); };
    sendFirstStart(*this, *mainWindow, startMessages(commandLine, true));
    listenForLaterStarts();
}

void TarnilToolApplication::sendFirstStart(juce::ActionBroadcaster& sender, MainWindow& window,
                                           const juce::StringArray& messages)
{
    // Messages and calls are handled in the order they are posted.
    for (int index = 0; index < messages.size(); ++index)
    {
        sender.sendActionMessage(messages[index]);
        if (index == 0)
            juce::MessageManager::callAsync(
                [shown = juce::Component::SafePointer<MainWindow>(&window)]
                {
                    if (shown != nullptr)
                        shown->buildHiddenViewsInTurn();
                });
    }
}

void TarnilToolApplication::listenForLaterStarts()
{
    if (instanceServer == nullptr)
        return;
    // Received on the channel's thread, handled on the message thread after the messages already posted.
    instanceServer->start(laterstarts::handler(laterstarts::overController(
        []
        {
            auto* application = running();
            return application != nullptr ? application->controller.get() : nullptr;
        },
        [](const juce::String& commandLine)
        {
            if (auto* application = running())
                application->takeLaterStart(commandLine);
        })));
}

TarnilToolApplication* TarnilToolApplication::running()
{
    return dynamic_cast<TarnilToolApplication*>(juce::JUCEApplicationBase::getInstance());
}

void TarnilToolApplication::shutdown() {}

void TarnilToolApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    // A closing program takes nothing more and shows no window again.
    if (controller != nullptr && controller->isQuitDecided())
        return;
    bringWindowForward();
    for (const auto& message : startMessages(commandLine, false))
        sendActionMessage(message);
}

void TarnilToolApplication::takeLaterStart(const juce::String& commandLine)
{
    if (controller == nullptr || controller->isQuitDecided())
        return;
    bringWindowForward();
    // Handed to the controller now, not posted: taken means that nothing coming later (a close) goes before it.
    for (const auto& message : startMessages(commandLine, false))
        controller->actionListenerCallback(message);
}

void TarnilToolApplication::bringWindowForward()
{
    if (mainWindow == nullptr)
        return;
    mainWindow->setMinimised(true);
    mainWindow->toFront(true);
    repaintOnceRestored(juce::Component::SafePointer<juce::Component>(mainWindow.get()), restoreChecks);
}

void TarnilToolApplication::systemRequestedQuit()
{
    sendActionMessage(actionmessage::make("CLICK", "av_Exit"));
}
