// The main window with the controller and the views on the test display: the
// language choice, the restart button, dropped files, screenshots, and a French
// run in which every text on every tab (captions, buttons, tooltips, fields,
// the title) is checked against the English texts that have a French one.

#include "app/application/TarnilToolApplication.h"
#include "app/application/Translations.h"
#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/kavro-card/CardImageMaker.h"
#include "views/document/KvDocView.h"
#include "views/envelope/EnvelopeView.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignatureView.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using MainWindow = TarnilToolApplication::MainWindow;

// Sets or removes KAVROLANG for one scope and restores the earlier value when the scope ends. When
// the variable was unset, previous stays empty and the destructor unsets it again.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(const char* value)
    {
        if (const char* old = std::getenv("KAVROLANG"))
            previous = old;
        // A null value removes the variable; NotSetFollowsTheSystem uses this to compare with the
        // unset case.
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
        // Clearing the installed mappings lets the next case or test start from untranslated
        // texts.
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

private:
    std::string previous;
};

// Collects each action message it gets, so a test can see what the window sends without the
// controller acting on it.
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
        // chooseLanguage returns the value as it was set, so "fr_CA" stays "fr_CA". The French or
        // English texts come from installTranslations.
        EXPECT_EQ(MainWindow::chooseLanguage(), juce::String(entry.value));
        MainWindow::installTranslations(MainWindow::chooseLanguage());
        EXPECT_EQ(TRANS("tab_Incoming"), juce::String::fromUTF8(entry.incoming)) << entry.value;
        // The first letter of the expected incoming name tells the French cases ('P' for "Poste
        // restante") from the English ones.
        EXPECT_EQ(TRANS("av_Sign/Consent"),
                  juce::String(entry.incoming[0] == 'P' ? "Signer(consentir)" : "Sign(consent)"));
    }
}

TEST(MainWindowLanguageTest, NotSetFollowsTheSystem)
{
    ScopedLanguage language("NOTSET");
    const auto chosen = MainWindow::chooseLanguage();
    // "NOTSET" is not taken as a language: the system's language takes its place, and an unset
    // variable must give the same one.
    EXPECT_NE(chosen, "NOTSET");
    EXPECT_TRUE(chosen.isNotEmpty());
    ScopedLanguage absent(nullptr);
    EXPECT_EQ(MainWindow::chooseLanguage(), chosen);
}

TEST(ApplicationStartTest, StartMessagesFollowTheCommandLine)
{
    // A first start (true) sends INIT and then one more message, the incoming query when the
    // command line is empty.
    const auto empty = TarnilToolApplication::startMessages({}, true);
    ASSERT_EQ(empty.size(), 2);
    EXPECT_EQ(empty[0], "{\"INIT\": \"da3zaro\"}");
    EXPECT_EQ(empty[1], "{\"QUERY\": \"incoming\"}");
    // The command line goes into the COMMAND message unchanged, leading space and quotes included.
    const auto withPath = TarnilToolApplication::startMessages(" \"/tmp/a b.kvx\"", true);
    ASSERT_EQ(withPath.size(), 2);
    EXPECT_EQ(withPath[1], actionmessage::make("COMMAND", " \"/tmp/a b.kvx\""));
    // A later start (false) sends the command alone, without INIT.
    const auto second = TarnilToolApplication::startMessages("/x.pdf", false);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0], actionmessage::make("COMMAND", "/x.pdf"));
}

/** The texts a component and its children show, with where each was found. */
void collectTexts(juce::Component& component, juce::StringPairArray& texts)
{
    // Hidden components are passed over with all their children, so each call reads only the tab
    // in view.
    if (!component.isShowing())
        return;
    const auto where = component.getName().isNotEmpty() ? component.getName() : juce::String("unnamed");
    const auto add = [&](const juce::String& text, const char* what)
    {
        // Keyed by text: a text seen in many places is kept once, with the last place found, and
        // blank texts are dropped.
        if (text.trim().isNotEmpty())
            texts.set(text, where + " " + what);
    };
    // Not exclusive: a button is also a tooltip client, so it gives its caption and its tooltip.
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        add(label->getText(), "text");
    if (auto* button = dynamic_cast<juce::Button*>(&component))
        add(button->getButtonText(), "button");
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
        add(editor->getText(), "field");
    if (auto* group = dynamic_cast<juce::GroupComponent*>(&component))
        add(group->getText(), "caption");
    if (auto* combo = dynamic_cast<juce::ComboBox*>(&component))
        add(combo->getText(), "choice");
    if (auto* bar = dynamic_cast<juce::TabbedButtonBar*>(&component))
        for (const auto& name : bar->getTabNames())
            add(name, "tab");
    if (auto* tooltip = dynamic_cast<juce::SettableTooltipClient*>(&component))
        add(tooltip->getTooltip(), "tooltip");
    for (auto* child : component.getChildren())
        collectTexts(*child, texts);
}

/** English texts whose French differs, as shown whole or as the start of a composed text. */
juce::StringArray englishShown(const juce::StringPairArray& texts)
{
    const juce::LocalisedStrings french(juce::String::fromUTF8(translations::frenchText), false);
    const auto& entries = french.getMappings();
    juce::StringArray found;
    for (const auto& shown : texts.getAllKeys())
    {
        for (const auto& key : entries.getAllKeys())
        {
            // Entries left as English, and av_ or tab_ identifiers, are not searched for.
            if (entries[key] == key || key.startsWith("av_") || key.startsWith("tab_"))
                continue;
            // A key shorter than 10 characters must equal the shown text; a longer key also
            // matches the start of a text with a name appended.
            const bool composed = key.length() >= 10 && shown.startsWith(key);
            if (shown == key || composed)
                found.add("\"" + shown + "\" (" + texts[shown] + ")");
        }
    }
    return found;
}

// Looks only among the window's direct children. Returns null when none is named "restart", or
// when that child is not a button.
juce::Button* restartButtonOf(MainWindow& window)
{
    for (auto* child : window.getChildren())
        if (child->getName() == "restart")
            return dynamic_cast<juce::Button*>(child);
    return nullptr;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process-wide emulated readers are emptied before a card for Alice Martin is
        // inserted, so identification finds that holder.
        readers.clear();
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        const auto reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(reader, kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make()).image);
        controller = std::make_unique<AppController>();
        // A no-op quit request keeps the test process running.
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
    // Making the window registers it as the controller's main window.
    EXPECT_EQ(controller->views.mainWindow, window.get());
    // "Tarnil" is the title before anyone is identified; identifyUser later turns it into "Kavro
    // client for [...]".
    EXPECT_EQ(window->getName(), "Tarnil");
    EXPECT_EQ(window->getWidth(), 1000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->getContentComponent(), nullptr);

    juce::Button* restart = restartButtonOf(*window);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->getTooltip(), "Restart and fetch pending messages' list");
    // The restart button is placed to the left of the window's minimise button.
    EXPECT_LT(restart->getX(), window->getMinimiseButton()->getX());

    controller->identifyUser();
    controller->getIncoming().show();
    // Waits until the background pool is empty, then delivers the messages it posted so the title
    // carries the holder's name.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->background().pool().getNumJobs() == 0; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(window->getName().startsWith("Kavro client for ["));
    EXPECT_TRUE(guitest::saveSnapshot(*window, "app_main_window").existsAsFile());

    Recorder recorder;
    // The controller is taken off the window's listeners, so the click is only recorded and no
    // restart happens.
    window->removeActionListener(controller.get());
    window->addActionListener(&recorder);
    restart->triggerClick();
    guitest::pumpMessagesUntil([&] { return !recorder.messages.isEmpty(); }, 60000);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0], "{\"CLICK\": \"av_Restart\"}");
    window->removeActionListener(&recorder);
    controller->stopBackgroundWork();
}

/** The text of the first text field named so below the component. */
juce::String fieldText(juce::Component& component, const juce::String& name)
{
    // Depth-first search. A matching editor with empty text counts as not found, so the search
    // goes on to later children.
    if (auto* editor = dynamic_cast<juce::TextEditor*>(&component); editor != nullptr && editor->getName() == name)
        return editor->getText();
    for (auto* child : component.getChildren())
        if (const auto text = fieldText(*child, name); text.isNotEmpty())
            return text;
    return {};
}

/** What the window was when a message after the start's first one came. */
class StartWatcher : public juce::ActionListener
{
public:
    // Holds references only, so it must not outlive the controller or window it watches.
    StartWatcher(AppController& watched, MainWindow& shown) : controller(watched), window(shown) {}

    void actionListenerCallback(const juce::String& message) override
    {
        // INIT is ignored, so the state is recorded at the first message after it.
        if (message.contains("INIT"))
            return;
        titleAtNext = window.getName();
        viewsAtNext = controller.views.envelopeView != nullptr && controller.views.docView != nullptr &&
                      controller.views.journalView != nullptr && controller.views.signatureView != nullptr;
        ++later;
    }

    AppController& controller;
    MainWindow& window;
    juce::String titleAtNext;
    bool viewsAtNext = false;
    int later = 0;
};

TEST_F(MainWindowTest, FirstStartTitlesTheWindowThenMakesTheHiddenViewsBeforeTheNextMessage)
{
    ScopedLanguage language("en");
    // With buildOnRequest only the signature view exists before the first start; the other three
    // stay null until sendFirstStart makes them.
    window = std::make_unique<MainWindow>(controller.get(), MainWindow::HiddenViews::buildOnRequest);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getWidth(), 1000);
    EXPECT_NE(controller->views.signatureView, nullptr);
    EXPECT_EQ(controller->views.envelopeView, nullptr);
    EXPECT_EQ(controller->views.docView, nullptr);
    EXPECT_EQ(controller->views.journalView, nullptr);

    juce::ActionBroadcaster starter;
    StartWatcher watcher(*controller, *window);
    starter.addActionListener(controller.get());
    starter.addActionListener(&watcher);
    // A start whose second message is a click that uses a hidden view: Create shows the Document tab.
    TarnilToolApplication::sendFirstStart(
        starter, *window, { actionmessage::make("INIT", "da3zaro"), actionmessage::make("CLICK", "av_Create") });
    // The watcher counts one message after INIT, the Create click.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return watcher.later == 1; }, 60000));

    // When the second message arrived, the title already named the holder and every view existed,
    // so the click found the view it uses.
    EXPECT_EQ(watcher.titleAtNext, "Kavro client for [Martin Alice]");
    EXPECT_TRUE(watcher.viewsAtNext);
    // The views made after the holder was known show the holder as if they had been there.
    EXPECT_EQ(fieldText(*controller->views.envelopeView, "infoText"), "[Martin Alice]");
    EXPECT_EQ(fieldText(*controller->views.docView, "doc_title"), "[Martin Alice]");
    auto* tabsView = dynamic_cast<TabsView*>(window->getContentComponent());
    ASSERT_NE(tabsView, nullptr);
    EXPECT_EQ(tabsView->getTabs().getCurrentTabIndex(), 1);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->views.docView->isShowing(); }, 60000));
    EXPECT_TRUE(guitest::saveSnapshot(*window, "app_first_start").existsAsFile());
    starter.removeAllActionListeners();
}

TEST_F(MainWindowTest, RefusesExecutableDropsByTheirFirstPath)
{
    window = std::make_unique<MainWindow>(controller.get());
    // Only the first path is judged. An empty list, an .EXE first in any case, and a .js file are
    // refused, while the same .exe after a PDF is accepted.
    EXPECT_FALSE(window->isInterestedInFileDrag({}));
    EXPECT_FALSE(window->isInterestedInFileDrag({ "/x/tool.EXE", "/x/a.pdf" }));
    EXPECT_FALSE(window->isInterestedInFileDrag({ "/x/script.js" }));
    EXPECT_TRUE(window->isInterestedInFileDrag({ "/x/a.pdf", "/x/tool.exe" }));
    EXPECT_TRUE(window->isInterestedInFileDrag({ "/x/doc.kvx" }));
}
TEST_F(MainWindowTest, ALanguageGivenWinsOverTheEnvironment)
{
    // The application chooses the language before its start threads run and hands it over.
    ScopedLanguage language("en");
    // The language handed to the window wins over KAVROLANG=en set above.
    window = std::make_unique<MainWindow>(controller.get(), MainWindow::HiddenViews::buildNow, "fr-FR");
    EXPECT_EQ(window->getLanguage(), "fr-FR");
    juce::Button* restart = restartButtonOf(*window);
    ASSERT_NE(restart, nullptr);
    // The tooltip must differ from the English and equal its translation, which shows the "fr-FR"
    // translations were installed.
    EXPECT_NE(restart->getTooltip(), "Restart and fetch pending messages' list");
    EXPECT_EQ(restart->getTooltip(), TRANS("Restart and fetch pending messages' list"));
}

TEST_F(MainWindowTest, FrenchRunShowsNoEnglishOnAnyTab)
{
    ScopedLanguage language("French");
    window = std::make_unique<MainWindow>(controller.get());
    // Identified, without the background listing of incoming documents: that work would need a portal.
    controller->identifyUser();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return window->getName().startsWith("App Kavro pour ["); }, 60000))
        << window->getName();

    auto* tabsView = dynamic_cast<TabsView*>(window->getContentComponent());
    ASSERT_NE(tabsView, nullptr);
    auto& tabs = tabsView->getTabs();
    ASSERT_GE(tabs.getNumTabs(), 4);
    juce::StringPairArray texts;
    texts.set(window->getName(), "window title");
    for (int index = 0; index < tabs.getNumTabs(); ++index)
    {
        tabs.setCurrentTabIndex(index);
        // Posted messages are delivered so the newly selected tab is shown before its texts are
        // read.
        EXPECT_TRUE(guitest::deliverPostedMessages());
        collectTexts(*window, texts);
        EXPECT_TRUE(guitest::saveSnapshot(*window, "french_tab_" + juce::String(index)).existsAsFile());
    }
    EXPECT_TRUE(texts.containsKey("Enveloppe")) << "the tab names were not read:" << texts.getDescription();
    EXPECT_TRUE(texts.containsKey("App Kavro pour [Martin Alice]"));
    juce::StringPairArray sample;
    sample.set("Kavro client for [Martin Alice]", "title");
    sample.set("Refused", "caption");
    // Both English samples must be flagged, so an empty result below cannot come from a check that
    // sees nothing.
    EXPECT_EQ(englishShown(sample).size(), 2) << "the check must see English";
    const auto english = englishShown(texts);
    EXPECT_TRUE(english.isEmpty()) << english.joinIntoString("\n").toStdString();
}
} // namespace
