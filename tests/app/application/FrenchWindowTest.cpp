// The main window in French on the test display: every tab is shown, kept as a
// screenshot, and every text on it (captions, buttons, tooltips, fields, the
// title) is checked against the English texts that have a French one.

#include "app/application/TarnilToolApplication.h"
#include "app/application/Translations.h"
#include "app/control/AppController.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/kavro-card/CardImageMaker.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** The texts a component and its children show, with where each was found. */
void collectTexts(juce::Component& component, juce::StringPairArray& texts)
{
    // Hidden components and all their children are skipped, so each pass collects only what the
    // current tab shows; the tab loop depends on this to read the tabs one by one.
    if (!component.isShowing())
        return;
    const auto where = component.getName().isNotEmpty() ? component.getName() : juce::String("unnamed");
    // The text is the key, so a text shown in several places is kept once, with the place found
    // last; texts that are empty or only spaces are dropped.
    const auto add = [&](const juce::String& text, const char* what)
    {
        if (text.trim().isNotEmpty())
            texts.set(text, where + " " + what);
    };
    // The checks are not exclusive: a JUCE button is also a SettableTooltipClient, so it gives
    // both its caption and its tooltip.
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
    // The false argument keeps key matching case-sensitive.
    const juce::LocalisedStrings french(juce::String::fromUTF8(translations::frenchText), false);
    const auto& entries = french.getMappings();
    juce::StringArray found;
    for (const auto& shown : texts.getAllKeys())
    {
        for (const auto& key : entries.getAllKeys())
        {
            // Entries whose French equals the English would flag correct French, and av_ and tab_
            // keys are identifiers rather than shown texts, so neither is searched for.
            if (entries[key] == key || key.startsWith("av_") || key.startsWith("tab_"))
                continue;
            // A key shorter than 10 characters counts only when the shown text equals it:
            // "Refused" matches only "Refused". A longer key also matches as the start of a
            // composed text, such as a title followed by a name.
            const bool composed = key.length() >= 10 && shown.startsWith(key);
            if (shown == key || composed)
                found.add("\"" + shown + "\" (" + texts[shown] + ")");
        }
    }
    return found;
}

class FrenchWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", "French", 1);
        // The emulated readers are one instance for the whole process, so they are emptied before
        // the card for Alice Martin is inserted and again in TearDown.
        readers.clear();
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        const auto reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(reader, kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make()).image);
        controller = std::make_unique<AppController>();
        // A no-op quit request keeps a quit from ending the test process.
        controller->quitRequest = [] {};
    }

    void TearDown() override
    {
        // Background work stops first, then the window goes before the controller it was built
        // with.
        controller->stopBackgroundWork();
        window.reset();
        controller.reset();
        readers.clear();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }

    kvcardkit::EmulatedReaders& readers = kvcardkit::EmulatedReaders::instance();
    std::unique_ptr<AppController> controller;
    std::unique_ptr<TarnilToolApplication::MainWindow> window;
};

TEST_F(FrenchWindowTest, EveryTabShowsFrenchOnly)
{
    window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
    // Identified, without the background listing of incoming documents: that work would need a portal.
    controller->identifyUser();
    // The French title appears only once the user is identified, so this waits up to 60000 ms for
    // it.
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
        // Messages are pumped so the newly selected tab is shown before its texts are read.
        guitest::pumpMessages(100);
        collectTexts(*window, texts);
        EXPECT_TRUE(guitest::saveSnapshot(*window, "french_tab_" + juce::String(index)).existsAsFile());
    }
    EXPECT_TRUE(texts.containsKey("Enveloppe")) << "the tab names were not read:" << texts.getDescription();
    EXPECT_TRUE(texts.containsKey("App Kavro pour [Martin Alice]"));
    juce::StringPairArray sample;
    sample.set("Kavro client for [Martin Alice]", "title");
    sample.set("Refused", "caption");
    // Two English texts known to have French ones must both be flagged. An empty result below then
    // means no English was shown, not that the check finds nothing.
    EXPECT_EQ(englishShown(sample).size(), 2) << "the check must see English";
    const auto english = englishShown(texts);
    EXPECT_TRUE(english.isEmpty()) << english.joinIntoString("\n").toStdString();
}
} // namespace
