// The start goes on in this process as the program's does, with services that the test makes on the card's
// thread: the controller and the window are made while the services are, and a start whose services cannot be
// made tells why with no window of its own left. Each start runs in a process of its own (it sets the font
// folder and the application object for the process's life).
#include "app/application/CardStart.h"
#include "app/application/StartOrder.h"
#include "app/application/TarnilToolApplication.h"
#include "services/factory/ServiceFactory.h"
#include "tests/app/application/ProgramTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
/** A start begun as main() begins it, on the test display, in a home of its own, with the services given. */
std::unique_ptr<startorder::StartOrder> servicesLaterStart(startorder::StartOrder::ServicesMaker makeServices,
                                                           const juce::String& language)
{
    // Before the start's first thread: nothing changes the environment after that.
    const auto home = juce::File::createTempFile("services-later-start");
    home.createDirectory();
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    auto start = std::make_unique<startorder::StartOrder>(std::move(makeServices));
    start->beforeFramework([language] { return language; }, startorder::StartOrder::Card::testAhead,
                           &startorder::StartOrder::openDisplay);
    return start;
}

/** The main window on the desktop, shown, with its tabs; null when there is none such. */
TarnilToolApplication::MainWindow* shownMainWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int index = 0; index < desktop.getNumComponents(); ++index)
        if (auto* window = dynamic_cast<TarnilToolApplication::MainWindow*>(desktop.getComponent(index));
            window != nullptr && window->isShowing() && window->getContentComponent() != nullptr)
            return window;
    return nullptr;
}
} // namespace

TEST(ServicesLaterStartTest, TheWindowIsMadeWhileTheServicesAreStillBeingMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Making the window installs the texts of its language, which the card's thread reads safely: the
            // services are held back until they show that the window is being made.
            std::atomic<bool> windowFirst { false };
            auto start = servicesLaterStart(
                [&windowFirst](std::thread::id messageThread)
                {
                    windowFirst = programtest::waitUntil([] { return juce::translate("tab_Envelope") == "Enveloppe"; });
                    return cardstart::programServices(messageThread);
                },
                "fr-FR");
            auto application = std::make_unique<TarnilToolApplication>(nullptr, juce::String(), std::move(start));
            application->initialise({});
            const bool shown = shownMainWindow() != nullptr;
            const juce::String title = shown ? shownMainWindow()->getName() : juce::String();
            application.reset();
            std::fprintf(stderr, "window made before the services %d, shown with its tabs %d, titled \"%s\"\n",
                         int(windowFirst.load()), int(shown), title.toRawUTF8());
            std::fflush(stderr);
            std::_Exit(windowFirst && shown && title == "Tarnil" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ServicesLaterStartTest, AStartWhoseServicesFailSaysWhyWithNoWindowLeft)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto start = servicesLaterStart([](std::thread::id) -> std::shared_ptr<kvservice::ServiceFactory>
                                            { throw std::runtime_error("no services in this test"); },
                                            "en");
            auto application = std::make_unique<TarnilToolApplication>(nullptr, juce::String(), std::move(start));
            // Looked at from inside the alert's own loop, once it is up, then answered.
            int otherWindows = -1;
            juce::String said;
            std::function<void()> lookAtAlert;
            lookAtAlert = [&]
            {
                auto* modal = juce::Component::getCurrentlyModalComponent();
                if (modal == nullptr)
                {
                    juce::MessageManager::callAsync(lookAtAlert);
                    return;
                }
                otherWindows = juce::TopLevelWindow::getNumTopLevelWindows() - 1;
                said = modal->getDescription();
                modal->exitModalState(1);
            };
            juce::MessageManager::callAsync(lookAtAlert);
            application->initialise({});
            const int returned = application->getApplicationReturnValue();
            std::fprintf(stderr, "windows beside the alert %d, exit code %d, said \"%s\"\n", otherWindows, returned,
                         said.toRawUTF8());
            std::fflush(stderr);
            std::_Exit(otherWindows == 0 && returned == 1 && said.contains("The program cannot start:") &&
                               said.contains("no services in this test")
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
