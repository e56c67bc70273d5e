// The main window with the controller and the views on the test display: the
// language choice, the restart button, dropped files and a screenshot.

#include "app/application/TarnilToolApplication.h"
#include "app/control/ActionMessage.h"
#include "app/control/AppController.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using MainWindow = TarnilToolApplication::MainWindow;

class ScopedLanguage
{
public:
    explicit ScopedLanguage(const char* value)
    {
        if (const char* old = std::getenv("KAVROLANG"))
            previous = old;
        if (value != nullptr)
            ::setenv("KAVROLANG", value, 1);
        else
            ::unsetenv("KAVROLANG");
    }
    ~ScopedLanguage()
    {
        if (previous.empty())
            ::unsetenv("KAVROLANG");
        else
            ::setenv("KAVROLANG", previous.c_str(), 1);
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

private:
    std::string previous;
};

class Recorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

TEST(MainWindowLanguageTest, FrenchOnlyForValuesBeginningWithFr)
{
    const struct
    {
        const char* value;
        const char* incoming;
    } cases[] = { { "FR", "Poste restante" }, { "fr_CA", "Poste restante" }, { "french", "Poste restante" },
                  { "en", "Incoming" },       { "de", "Incoming" },          { "", "Incoming" } };
    for (const auto& entry : cases)
    {
        ScopedLanguage language(entry.value);
        EXPECT_EQ(MainWindow::chooseLanguage(), juce::String(entry.value));
        MainWindow::installTranslations(MainWindow::chooseLanguage());
        EXPECT_EQ(TRANS("tab_Incoming"), juce::String::fromUTF8(entry.incoming)) << entry.value;
        EXPECT_EQ(TRANS("av_Sign/Consent"),
                  juce::String(entry.incoming[0] == 'P' ? "Signer(consentir)" : "Sign(consent)"));
    }
}

TEST(MainWindowLanguageTest, NotSetFollowsTheSystem)
{
    ScopedLanguage language("NOTSET");
    const auto chosen = MainWindow::chooseLanguage();
    EXPECT_NE(chosen, "NOTSET");
    EXPECT_TRUE(chosen.isNotEmpty());
    ScopedLanguage absent(nullptr);
    EXPECT_EQ(MainWindow::chooseLanguage(), chosen);
}

TEST(ApplicationStartTest, StartMessagesFollowTheCommandLine)
{
    const auto empty = TarnilToolApplication::startMessages({}, true);
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[0], "{\"INIT\": \"da3zaro\"}");
    EXPECT_EQ(empty[1], "{\"QUERY\": \"incoming\"}");
    const auto withPath = TarnilToolApplication::startMessages(" \"/tmp/a b.kvx\"", true);
    ASSERT_EQ(withPath.size(), 2);
    EXPECT_EQ(withPath[1], actionmessage::make("COMMAND", " \"/tmp/a b.kvx\""));
    const auto second = TarnilToolApplication::startMessages("/x.pdf", false);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0], actionmessage::make("COMMAND", "/x.pdf"));
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        readers.clear();
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        const auto reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(reader, kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make()).image);
        controller = std::make_unique<AppController>();
        controller->quitRequest = [] {};
    }

    void TearDown() override
    {
        // As the application ends: the work stops, the window and its views go, then the controller.
        controller->stopBackgroundWork();
        window.reset();
        controller.reset();
        readers.clear();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

    kvcardkit::EmulatedReaders& readers = kvcardkit::EmulatedReaders::instance();
    std::unique_ptr<AppController> controller;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ShowsTheViewsWithTheRestartButtonAndSendsRestart)
{
    ScopedLanguage language("en");
    window = std::make_unique<MainWindow>(controller.get());
    EXPECT_EQ(controller->mainWindow, window.get());
    EXPECT_EQ(window->getName(), "Tarnil");
    EXPECT_EQ(window->getWidth(), 1000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->getContentComponent(), nullptr);

    juce::Button* restart = nullptr;
    for (auto* child : window->getChildren())
        if (child->getName() == "restart")
            restart = dynamic_cast<juce::Button*>(child);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->getTooltip(), "Restart and fetch pending messages' list");
    EXPECT_LT(restart->getX(), window->getMinimiseButton()->getX());

    controller->identifyUser();
    controller->showIncomingDocuments();
    guitest::pumpMessages(500);
    EXPECT_TRUE(window->getName().startsWith("Kavro client for ["));
    EXPECT_TRUE(guitest::saveSnapshot(*window, "app_main_window").existsAsFile());

    Recorder recorder;
    window->removeActionListener(controller.get());
    window->addActionListener(&recorder);
    restart->triggerClick();
    guitest::pumpMessagesUntil([&] { return !recorder.messages.isEmpty(); }, 2000);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0], "{\"CLICK\": \"av_Restart\"}");
    window->removeActionListener(&recorder);
    controller->stopBackgroundWork();
}

TEST_F(MainWindowTest, RefusesExecutableDropsByTheirFirstPath)
{
    window = std::make_unique<MainWindow>(controller.get());
    EXPECT_FALSE(window->isInterestedInFileDrag({}));
    EXPECT_FALSE(window->isInterestedInFileDrag({ "/x/tool.EXE", "/x/a.pdf" }));
    EXPECT_FALSE(window->isInterestedInFileDrag({ "/x/script.js" }));
    EXPECT_TRUE(window->isInterestedInFileDrag({ "/x/a.pdf", "/x/tool.exe" }));
    EXPECT_TRUE(window->isInterestedInFileDrag({ "/x/doc.kvx" }));
}
} // namespace
