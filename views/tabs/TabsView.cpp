/*
 * Builds the main window's content. It installs a look and feel as the default, then puts four
 * lazily built TabPages in a tabbed component, a version label and a logo. Layout keeps the label
 * between the last tab button and the logo. setTabStates and setThirdTabCaption change captions,
 * enabled buttons and the current tab. showAlertLater hops to the message thread, waits, then runs
 * a modal alert that clicks its own OK.
 */
#include "views/tabs/TabsView.h"

#include "app/control/AppController.h"
#include "app/text/WideText.h"
#include "views/document/KvDocView.h"
#include "views/envelope/EnvelopeView.h"
#include "views/images/BuiltInImages.h"
#include "views/journal/JournalView.h"
#include "views/look/ProgramDialogs.h"
#include "views/signatures/SignatureView.h"

namespace
{
const char* const applicationVersion = "1.9.15.0";
constexpr int tabBarDepth = 30;

/** The first "OK" button of an alert window, searched in its children's order. */
juce::Button* findOkButton(juce::Component& window)
{
    // Depth-first over the children, matching buttons by component name.
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == "OK")
            return button;
        if (auto* inner = findOkButton(*child))
            return inner;
    }
    return nullptr;
}
} // namespace

TabsView::TabsView(AppController& appController, const juce::String& language, HiddenViews hiddenViews)
    : captions { TRANS("tab_Envelope"), TRANS("tab_Document"), TRANS("tab_Incoming"), TRANS("tab_Journal") },
      languageText(language), controller(&appController)
{
    // Registers this view with the controller so the controller can reach it.
    controller->views.tabsView = this;
    programdialogs::setMainContent(this);

    lookAndFeel.setColourScheme(juce::LookAndFeel_V4::getLightColourScheme());
    lookAndFeel.setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xff629c1c));
    lookAndFeel.setColour(juce::TabbedButtonBar::frontTextColourId, juce::Colours::black);
    lookAndFeel.setColour(juce::TabbedButtonBar::tabTextColourId, juce::Colours::grey);

    // Windows already on the desktop get sendLookAndFeelChange so they switch to the new default.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        desktop.getComponent(i)->sendLookAndFeelChange();

    // Must exist before addViews, whose page lambda adds tabs to it.
    tabs = std::make_unique<juce::TabbedComponent>(juce::TabbedButtonBar::TabsAtTop);
    tabs->setTabBarDepth(tabBarDepth);
    addAndMakeVisible(*tabs);

    addViews(hiddenViews);
    // Index 2, the Signatures page, the only one built so far when building is deferred.
    tabs->setCurrentTabIndex(firstTab);

    // Made after tabs. Until then resized() lays out only the tabs, because layOutVersionLabel
    // returns early.
    versionLabel = std::make_unique<juce::Label>("versionLabel", TRANS("0.0.0.0"));
    versionLabel->setFont(juce::Font(9.0f, juce::Font::plain));
    versionLabel->setJustificationType(juce::Justification::bottomRight);
    versionLabel->setEditable(false, false, false);
    addAndMakeVisible(*versionLabel);

    logo = BuiltInImages::logo();
    versionLabel->setText(juce::String(applicationVersion) + " (" + languageText + ")", juce::dontSendNotification);

    // Triggers resized(), which now lays out both the tabs and the label.
    setSize(800, 800);
}

TabsView::~TabsView()
{
    // Pages, their views and the label go first, while lookAndFeel, declared first, still exists.
    tabs.reset();
    versionLabel.reset();
    // The look and feel dies with this view: nothing may keep using it.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void TabsView::addViews(HiddenViews hiddenViews)
{
    // The makers capture this pointer by value, because they may run long after addViews returns.
    auto* owner = controller;
    // Passing true makes the tabbed component own and delete each page.
    const auto page = [this](const juce::String& caption, juce::uint32 colour, const char* name, TabPage::Maker maker)
    { tabs->addTab(caption, juce::Colour(colour), new TabPage(name, std::move(maker)), true); };
    page(TRANS("Envelope"), 0xffa69f83, "envelopePage", [owner] { return std::make_unique<EnvelopeView>(owner); });
    page(TRANS("Document"), 0xfffff8f0, "documentPage", [owner] { return std::make_unique<KvDocView>(owner); });
    page(TRANS("Signatures"), 0xffdbdcf2, "signaturesPage",
         [owner] { return std::make_unique<SignatureView>(*owner); });
    page(TRANS("Journal"), 0xffa4a5d6, "journalPage", [owner] { return std::make_unique<JournalView>(*owner); });

    // Only the first-shown page is built here; the others stay empty until buildHiddenViews.
    if (auto* shown = dynamic_cast<TabPage*>(tabs->getTabContentComponent(firstTab)))
        shown->build();
    if (hiddenViews == HiddenViews::buildNow)
        buildHiddenViews();
}

void TabsView::buildHiddenViews()
{
    // build() skips pages that already have a view, so repeated calls build nothing twice.
    JUCE_ASSERT_MESSAGE_THREAD
    for (int index = 0; index < tabs->getNumTabs(); ++index)
        if (auto* page = dynamic_cast<TabPage*>(tabs->getTabContentComponent(index)))
            page->build();
}

juce::Component* TabsView::getTabView(int index) const
{
    // A content that is not a TabPage gives null, as does a page not yet built.
    auto* page = dynamic_cast<TabPage*>(tabs->getTabContentComponent(index));
    return page != nullptr ? page->getView() : nullptr;
}

void TabsView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.setColour(juce::Colours::black);
    // The logo is centred in an 87 x 28 box at the right edge, inside the logoWidth room.
    g.drawImageWithin(logo, getWidth() - logoWidth, 0, 87, 28, juce::RectanglePlacement::centred);
}

void TabsView::resized()
{
    // Also reached while the parts are still being made or already gone.
    if (tabs != nullptr)
        tabs->setBounds(getLocalBounds());
    // Button widths depend on captions and the window's width, so the label is placed again each
    // time.
    layOutVersionLabel();
}

void TabsView::layOutVersionLabel()
{
    if (versionLabel == nullptr || tabs == nullptr)
        return;
    // Its place in a wide window; in a narrow one it moves right, up to the logo, off the last tab.
    juce::Rectangle<int> bounds(getWidth() - 204, 0, 80, 30);
    // At width 800 the label starts at 596. If the tabs end at 650, then 596 < 652, so it spans
    // 652 to 703 (800 - 95 - 2).
    auto& bar = tabs->getTabbedButtonBar();
    int tabsEnd = 0;
    // Buttons of width 0 are not laid out yet and are skipped; getLocalArea turns bar coordinates
    // into this view's.
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (auto* button = bar.getTabButton(i); button != nullptr && button->getWidth() > 0)
            tabsEnd = juce::jmax(tabsEnd, getLocalArea(&bar, button->getBounds()).getRight());
    if (bounds.getX() < tabsEnd + versionGap)
        bounds = bounds.withLeft(tabsEnd + versionGap).withRight(getWidth() - logoWidth - versionGap);
    versionLabel->setBounds(bounds);
}

void TabsView::setTabStates(int envelope, int document, int third, int journal)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int states[tabCount] = { envelope, document, third, journal };
    auto& bar = tabs->getTabbedButtonBar();

    for (int i = 0; i < tabCount; ++i)
    {
        // For example, state -1 gives an empty caption; setTabName is called only when the caption
        // differs.
        const juce::String caption = states[i] < 0 ? juce::String() : captions[i];
        if (i < tabs->getNumTabs() && tabs->getTabNames()[i] != caption)
            tabs->setTabName(i, caption);
    }

    // State 0 disables the button and 1 or more enables it.
    for (int i = 0; i < tabCount && i < tabs->getNumTabs(); ++i)
        if (auto* button = bar.getTabButton(i))
            button->setEnabled(states[i] >= 1);
    // New captions change button widths, so the label is placed again.
    layOutVersionLabel();

    for (int i = 0; i < tabCount; ++i)
    {
        // States {0, 1, 2, 2} make index 2 current; later tabs are ignored.
        if (states[i] >= 2)
        {
            tabs->setCurrentTabIndex(i, true);
            break;
        }
    }
    repaint();
}

void TabsView::setThirdTabCaption(const juce::String& caption)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (tabs->getNumTabs() > 2 && tabs->getTabNames()[2] != caption)
        tabs->setTabName(2, caption);
    // Stored even when no third tab exists, so a later setTabStates shows it.
    captions[2] = caption;
    layOutVersionLabel();
}

void TabsView::showAlertLater(const std::u16string& wideTitle, const std::u16string& wideMessage,
                              juce::MessageBoxIconType iconType, std::function<void()> whenShown)
{
    // Converted here so the lambdas carry juce::Strings by value across threads.
    const juce::String title = widetext::toJuce(wideTitle);
    const juce::String message = widetext::toJuce(wideMessage);
    // Timers start on the message thread only, so the delay is armed from there.
    juce::Component::SafePointer<TabsView> view(this);
    juce::MessageManager::callAsync(
        [view, title, message, iconType, whenShown]
        {
            // Waits alertDelayMilliseconds (500) before opening the alert.
            juce::Timer::callAfterDelay(alertDelayMilliseconds, [view, title, message, iconType, whenShown]
                                        { runDelayedAlert(view, title, message, iconType, whenShown); });
        });
}

// Takes a SafePointer because the view may be deleted during the delay.
void TabsView::runDelayedAlert(juce::Component::SafePointer<TabsView> view, const juce::String& title,
                               const juce::String& message, juce::MessageBoxIconType iconType,
                               const std::function<void()>& whenShown)
{
    // Each alert keeps its own reference, so overlapping alerts close and go one by one.
    auto alert = programdialogs::makeAlert(title, message, iconType);
    // Becomes null once alert.reset() deletes the alert, which the timer and async lambdas check.
    juce::Component::SafePointer<juce::AlertWindow> ownReference(alert.get());
    // Overwritten by each newer alert, so getCurrentAlert reports the latest.
    if (view != nullptr)
        view->currentAlert = ownReference;

    // Escape presses the same button, so both ways end the loop with result 1.
    alert->addButton("OK", 1, juce::KeyPress(juce::KeyPress::escapeKey));

    // Started before the loop blocks, counting alertLifetimeMilliseconds (3000) from here.
    juce::Timer::callAfterDelay(alertLifetimeMilliseconds,
                                [ownReference]
                                {
                                    // The alert was already closed and deleted, so there is
                                    // nothing to click.
                                    if (ownReference == nullptr)
                                        return;
                                    if (auto* ok = findOkButton(*ownReference.getComponent()))
                                    {
                                        ok->triggerClick();
                                        // Queued after the click: an alert whose loop waits under a newer
                                        // one's still leaves the screen on time.
                                        juce::MessageManager::callAsync(
                                            [ownReference]
                                            {
                                                // An alert still modal keeps running its loop and is
                                                // left visible.
                                                if (ownReference != nullptr && !ownReference->isCurrentlyModal(false))
                                                    ownReference->setVisible(false);
                                            });
                                    }
                                });

    // Delivered inside the alert's loop, once the loop has put it on the screen.
    if (whenShown)
        juce::MessageManager::callAsync(whenShown);
    // Blocks in a nested message loop until the OK button ends it.
    alert->runModalLoop();
    // Deleting the alert nulls ownReference and currentAlert.
    alert.reset();
}
