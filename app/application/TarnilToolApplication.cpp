#include "app/application/TarnilToolApplication.h"

#include "app/control/ActionMessage.h"
#include "app/control/AppController.h"
#include "services/signer/SignerTranslation.h"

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

TarnilToolApplication::TarnilToolApplication() = default;

TarnilToolApplication::TarnilToolApplication(std::unique_ptr<singleinstance::InstanceServer> server)
    : instanceServer(std::move(server))
{
}

TarnilToolApplication::~TarnilToolApplication()
{
    if (instanceServer != nullptr)
        instanceServer->stop();
    // The background work stops while the views it updates still exist; the views then unregister
    // from the controller as they go, so the controller outlives them.
    if (controller != nullptr)
        controller->stopBackgroundWork();
    mainWindow.reset();
    controller.reset();
    kvservice::setSignerTranslation(nullptr);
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

void TarnilToolApplication::initialise(const juce::String& commandLine)
{
    try
    {
        controller = std::make_unique<AppController>();
    }
    catch (const std::exception& failure)
    {
        // Without its services the program cannot do anything: say why, in the user's language, and end in order.
        MainWindow::installTranslations(MainWindow::chooseLanguage());
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, "Tarnil",
                                          TRANS("The program cannot start:\n") + juce::String(failure.what()), "OK");
        setApplicationReturnValue(1);
        quit();
        return;
    }
    kvservice::setSignerTranslation(&translateForServices);
    mainWindow = std::make_unique<MainWindow>(controller.get(), MainWindow::HiddenViews::buildOnRequest);
    addActionListener(controller.get());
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
                        shown->buildHiddenViews();
                });
    }
}

void TarnilToolApplication::listenForLaterStarts()
{
    if (instanceServer == nullptr)
        return;
    // Received on the channel's thread, handled on the message thread after the messages already posted.
    instanceServer->start(
        [](const juce::String& commandLine)
        {
            juce::MessageManager::callAsync(
                [commandLine]
                {
                    if (auto* application =
                            dynamic_cast<TarnilToolApplication*>(juce::JUCEApplicationBase::getInstance()))
                        application->anotherInstanceStarted(commandLine);
                });
        });
}

void TarnilToolApplication::shutdown() {}

void TarnilToolApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    if (mainWindow != nullptr)
    {
        mainWindow->setMinimised(true);
        mainWindow->toFront(true);
        repaintOnceRestored(juce::Component::SafePointer<juce::Component>(mainWindow.get()), restoreChecks);
    }
    for (const auto& message : startMessages(commandLine, false))
        sendActionMessage(message);
}

void TarnilToolApplication::systemRequestedQuit()
{
    sendActionMessage(actionmessage::make("CLICK", "av_Exit"));
}
