// The tabbed view in a real window with the real views and controller: its
// set-up, the tab states, the third caption and the delayed, self-closing alerts.
#include "views/tabs/TabsView.h"

#include "app/control/AppController.h"
#include "services/factory/ServiceFactory.h"
#include "tests/gui/GuiTestSupport.h"
#include "views/document/KvDocView.h"
#include "views/envelope/EnvelopeView.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Fixture that shares one AppController across the whole suite while each test gets its own window
// and TabsView. When built, the view registers itself and its four child views in
// controller->views. TearDown checks that every entry is cleared once the window is gone. Because
// the controller outlives each test, a view left registered by one test would still be seen by the
// next.
class TabsViewTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so every test talks to the same controller and
    // the same service factory.
    static void SetUpTestSuite()
    {
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>());
    }
    // Runs after the last test, by which time TearDown has already destroyed every window.
    static void TearDownTestSuite() { controller.reset(); }

    void SetUp() override
    {
        // The window offers only a close button and is white behind its content.
        window = std::make_unique<juce::DocumentWindow>("Tarnil tabs", juce::Colours::white,
                                                        juce::DocumentWindow::closeButton);
        // The tests keep this raw pointer, but ownership passes to the window on the next line.
        // The window deletes the view when it goes or when its content is replaced.
        view = new TabsView(*controller, "en");
        // The second argument makes the window resize to fit the view, which is why the tests can
        // read an 800 by 800 view.
        window->setContentOwned(view, true);
        window->setUsingNativeTitleBar(false);
        window->setVisible(true);
        // Lets queued messages run, so work the view posts during construction is done before the
        // test body starts.
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    void TearDown() override
    {
        // Deleting the window deletes its content view and, with it, the four views inside the
        // tabs. Only after this can the controller's entries be expected to be null.
        window.reset();
        // The controller forgets the views as they go.
        EXPECT_EQ(controller->views.tabsView, nullptr);
        EXPECT_EQ(controller->views.journalView, nullptr);
        EXPECT_EQ(controller->views.envelopeView, nullptr);
        EXPECT_EQ(controller->views.docView, nullptr);
        EXPECT_EQ(controller->views.signatureView, nullptr);
        // Drains messages posted during destruction so they cannot run during the next test.
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    // The index must be 0 to 3, because the pointer from the button bar is dereferenced without a
    // check.
    juce::TabBarButton& tabButton(int index) { return *view->getTabs().getTabbedButtonBar().getTabButton(index); }

    // An inline static member needs no separate definition and is shared by every test of the
    // fixture.
    static inline std::unique_ptr<AppController> controller;
    std::unique_ptr<juce::DocumentWindow> window;
    TabsView* view = nullptr;
};

// Checks the state right after construction with the default HiddenViews setting. All four views
// exist at once, the view's look and feel is the process-wide default, and the version label sits
// at a fixed offset from the right edge.
TEST_F(TabsViewTest, SetsUpTheLookTheFourViewsAndTheVersion)
{
    EXPECT_EQ(controller->views.tabsView, view);
    EXPECT_NE(controller->views.journalView, nullptr);
    EXPECT_NE(controller->views.envelopeView, nullptr);
    EXPECT_NE(controller->views.docView, nullptr);
    EXPECT_NE(controller->views.signatureView, nullptr);

    auto& look = view->getMyLookAndFeel();
    // The view's look and feel is installed as the default for the whole process. The window sets
    // none of its own, so it resolves to the same object.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
    EXPECT_EQ(&window->getLookAndFeel(), &look);
    const auto& scheme = look.getCurrentColourScheme();
    using Ui = juce::LookAndFeel_V4::ColourScheme::UIColour;
    const std::pair<Ui, juce::uint32> schemeColours[] = {
        { Ui::windowBackground, 0xffefefef }, { Ui::widgetBackground, 0xffffffff }, { Ui::menuBackground, 0xffffffff },
        { Ui::outline, 0xffdddddd },          { Ui::defaultText, 0xff000000 },      { Ui::defaultFill, 0xffa9a9a9 },
        { Ui::highlightedText, 0xffffffff },  { Ui::highlightedFill, 0xff42a2c8 },  { Ui::menuText, 0xff000000 },
    };
    for (const auto& [colour, argb] : schemeColours)
        EXPECT_EQ(scheme.getUIColour(colour).getARGB(), argb) << static_cast<int>(colour);
    EXPECT_EQ(look.findColour(juce::TooltipWindow::backgroundColourId).getARGB(), 0xff629c1cu);
    EXPECT_EQ(look.findColour(juce::TabbedButtonBar::frontTextColourId).getARGB(), 0xff000000u);
    EXPECT_EQ(look.findColour(juce::TabbedButtonBar::tabTextColourId).getARGB(), 0xff808080u);

    auto& tabs = view->getTabs();
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({ "Envelope", "Document", "Signatures", "Journal" }));
    const juce::uint32 colours[] = { 0xffa69f83, 0xfffff8f0, 0xffdbdcf2, 0xffa4a5d6 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs.getTabBackgroundColour(i).getARGB(), colours[i]) << i;
    // Index 2 is the Signatures tab, the one selected at start.
    EXPECT_EQ(tabs.getCurrentTabIndex(), 2);
    EXPECT_EQ(tabs.getTabBarDepth(), 30);
    // The views are listed in tab order, which differs from the order of the controller's fields.
    const juce::Component* views[] = { controller->views.envelopeView.getComponent(),
                                       controller->views.docView.getComponent(),
                                       controller->views.signatureView.getComponent(),
                                       controller->views.journalView.getComponent() };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(view->getTabView(i), views[i]) << i;
        // Each view is placed inside the tabbed component's content holder for its tab, not
        // straight under the tabs.
        EXPECT_EQ(views[i]->getParentComponent(), tabs.getTabContentComponent(i)) << i;
    }
    EXPECT_EQ(tabs.getBounds(), view->getLocalBounds());

    auto& version = view->getVersionLabel();
    EXPECT_EQ(version.getName(), "versionLabel");
    EXPECT_EQ(version.getText(), "1.9.15.0 (en)");
    // The label's left edge is measured from the view's width. At 800 wide, x is 800 - 204 = 596,
    // so the label spans 596 to 676 across the 30-pixel-deep tab bar.
    EXPECT_EQ(version.getBounds(), juce::Rectangle<int>(view->getWidth() - 204, 0, 80, 30));
    EXPECT_EQ(view->getWidth(), 800);
    EXPECT_EQ(view->getHeight(), 800);

    guitest::saveSnapshot(*window, "tabs_view_start");
}

// Builds a second view with HiddenViews::buildOnRequest in place of the fixture's. setContentOwned
// deletes the fixture's view, whose registration is then cleared, so only what the new view makes
// is registered.
TEST_F(TabsViewTest, HiddenViewsOnRequestAreMadeOnceWhenAskedAndFillTheirTabs)
{
    view = new TabsView(*controller, "en", TabsView::HiddenViews::buildOnRequest);
    window->setContentOwned(view, true);
    auto& tabs = view->getTabs();
    // The tab shown first is whole; the others have their captions and no view yet.
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({ "Envelope", "Document", "Signatures", "Journal" }));
    // The loop below skips index 2, so it relies on firstTab being the Signatures tab at index 2.
    EXPECT_EQ(tabs.getCurrentTabIndex(), TabsView::firstTab);
    EXPECT_EQ(view->getTabView(TabsView::firstTab), controller->views.signatureView.getComponent());
    EXPECT_NE(controller->views.signatureView, nullptr);
    EXPECT_EQ(controller->views.envelopeView, nullptr);
    EXPECT_EQ(controller->views.docView, nullptr);
    EXPECT_EQ(controller->views.journalView, nullptr);
    for (int i : { 0, 1, 3 })
        EXPECT_EQ(view->getTabView(i), nullptr) << i;

    // Makes the three missing views and gives each the bounds of its tab's content holder. Those
    // bounds must not be empty, since the window is already laid out.
    view->buildHiddenViews();
    const juce::Component* made[] = { controller->views.envelopeView.getComponent(),
                                      controller->views.docView.getComponent(),
                                      controller->views.signatureView.getComponent(),
                                      controller->views.journalView.getComponent() };
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE(made[i], nullptr) << i;
        EXPECT_EQ(view->getTabView(i), made[i]) << i;
        EXPECT_EQ(made[i]->getBounds(), tabs.getTabContentComponent(i)->getLocalBounds()) << i;
        EXPECT_FALSE(made[i]->getBounds().isEmpty()) << i;
    }

    // Asked again, nothing is made twice; a tab chosen later shows its view.
    view->buildHiddenViews();
    // The Envelope view is still the same object after the second call.
    EXPECT_EQ(view->getTabView(0), made[0]);
    tabs.setCurrentTabIndex(0);
    // Selecting a tab shows its view asynchronously, so messages are pumped until it shows or the
    // limit is reached.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return made[0]->isShowing(); }, 60000));
    // Showing tab 0 hides the Signatures view that was current.
    EXPECT_FALSE(made[2]->isShowing());
}
// Each state value in setTabStates works as follows: -1 hides the tab (empty caption, disabled,
// zero width), 0 greys it (caption kept, disabled), 1 shows it enabled, and 2 shows it enabled and
// makes it current. The cases run in order on the same view, so a case with no 2 inherits the
// current tab left by the case before it.
TEST_F(TabsViewTest, TabStatesHideGreyEnableAndChooseTheCurrentTab)
{
    // Holds one call's four states and what the tab bar must look like afterwards.
    struct Case
    {
        int states[4];
        juce::StringArray names;
        bool enabled[4];
        int current;
    };
    // Once states are set, the expected captions are the tab_ names, and the third tab's caption
    // is tab_Incoming.
    const Case cases[] = {
        { { -1, -1, 2, -1 }, { "", "", "tab_Incoming", "" }, { false, false, true, false }, 2 },
        { { 2, 0, 1, 1 },
          { "tab_Envelope", "tab_Document", "tab_Incoming", "tab_Journal" },
          { true, false, true, true },
          0 },
        { { 1, 1, 2, 2 },
          { "tab_Envelope", "tab_Document", "tab_Incoming", "tab_Journal" },
          { true, true, true, true },
          2 },
        // No state of 2: the current tab stays, even though it is now hidden.
        { { 1, 1, -1, 0 }, { "tab_Envelope", "tab_Document", "", "tab_Journal" }, { true, true, false, false }, 2 },
        { { -1, 2, 1, -1 }, { "", "tab_Document", "tab_Incoming", "" }, { false, true, true, false }, 1 },
    };
    for (const auto& testCase : cases)
    {
        view->setTabStates(testCase.states[0], testCase.states[1], testCase.states[2], testCase.states[3]);
        EXPECT_EQ(view->getTabs().getTabNames(), testCase.names) << testCase.names.joinIntoString(",");
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(tabButton(i).isEnabled(), testCase.enabled[i]) << i;
            EXPECT_EQ(tabButton(i).getButtonText(), testCase.names[i]);
            // Hidden tabs collapse to zero width so the remaining buttons close up. Every shown or
            // greyed tab is MyLookAndFeel::tabWidth wide.
            EXPECT_EQ(tabButton(i).getWidth(), testCase.names[i].isEmpty() ? 0 : MyLookAndFeel::tabWidth) << i;
        }
        EXPECT_EQ(view->getTabs().getCurrentTabIndex(), testCase.current);
    }
    // Envelope is current, Document greyed, Signatures shown and Journal hidden, for the snapshot.
    view->setTabStates(2, 0, 1, -1);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    guitest::saveSnapshot(*window, "tabs_view_states");
}

// The caption given to the third tab is stored apart from its state. It replaces the text at once
// when the tab is shown, and it is used again whenever later states show the tab.
TEST_F(TabsViewTest, ThirdCaptionIsKeptForLaterStates)
{
    view->setThirdTabCaption("3 signatures");
    EXPECT_EQ(view->getTabs().getTabNames()[2], "3 signatures");

    // Hiding the third tab blanks its caption, though the stored caption is kept.
    view->setTabStates(1, 1, -1, 1);
    EXPECT_EQ(view->getTabs().getTabNames()[2], "");
    // The same caption as shown, or a new one while hidden: stored for the next states.
    view->setThirdTabCaption("");
    // The stored caption is now empty, so showing the tab still gives an empty caption instead of
    // the default one.
    view->setTabStates(1, 1, 1, 1);
    EXPECT_EQ(view->getTabs().getTabNames()[2], "");
    view->setThirdTabCaption("1 signature");
    // Setting the same text twice still leaves the button with that text.
    view->setThirdTabCaption("1 signature");
    EXPECT_EQ(tabButton(2).getButtonText(), "1 signature");
    // State 2 makes the tab current and keeps the stored caption.
    view->setTabStates(1, 1, 2, 1);
    EXPECT_EQ(view->getTabs().getTabNames()[2], "1 signature");
}

/** Follows the delayed alerts: when each opened and closed, from inside their modal loops. */
class AlertWatcher : public juce::Timer
{
public:
    // Polls every 5 ms from construction. The timer keeps firing while an alert runs its modal
    // loop, which is how the watcher sees alerts from inside it.
    explicit AlertWatcher(TabsView& watched) : view(watched), start(juce::Time::getMillisecondCounterHiRes())
    {
        startTimer(5);
    }
    // Returns the milliseconds since the watcher was made, read from the high-resolution counter.
    double now() const { return juce::Time::getMillisecondCounterHiRes() - start; }
    // Compares the view's current alert with the last one seen. A change counts an open for the
    // new alert. A close is counted when the SafePointer to the last alert has gone null because
    // that alert was deleted while an open is still unmatched. The else branch covers the case
    // where the alert was deleted and the view already reports none: both sides are null, so no
    // change is seen.
    void timerCallback() override
    {
        auto* alert = view.getCurrentAlert();
        if (alert != current.getComponent())
        {
            // Example: if the first alert is deleted and a second appears in the same tick,
            // current is null and seenOpen 1 > seenClosed 0. One close is therefore recorded
            // before the new open.
            if (current == nullptr && seenOpen > seenClosed)
                ++seenClosed, closedAt.push_back(now());
            if (alert != nullptr)
            {
                ++seenOpen;
                openedAt.push_back(now());
                titles.push_back(alert->getName());
                // This runs inside the timer callback, so the new alert is modal while onOpen
                // runs.
                if (onOpen)
                    onOpen(*alert);
            }
            // Stored as a SafePointer so it turns null when the alert is deleted, which is how
            // closes are detected.
            current = alert;
        }
        else if (alert == nullptr && current == nullptr && seenOpen > seenClosed)
        {
            ++seenClosed;
            closedAt.push_back(now());
        }
    }

    TabsView& view;
    double start;
    juce::Component::SafePointer<juce::AlertWindow> current;
    int seenOpen = 0;
    int seenClosed = 0;
    std::vector<double> openedAt;
    std::vector<double> closedAt;
    std::vector<juce::String> titles;
    // Optional action, called once for each newly seen alert.
    std::function<void(juce::AlertWindow&)> onOpen;
};

// Searches only the alert's direct children for a Button named "OK" and returns null when none
// matches.
juce::Button* okButtonOf(juce::Component& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getName() == "OK")
            return button;
    return nullptr;
}

// The alert must not open inside showAlertLater. It must open later on the message thread and
// close by itself with no user input.
TEST_F(TabsViewTest, DelayedAlertOpensLaterAndClosesItself)
{
    // Created before the request so its clock starts first and it sees the opening.
    AlertWatcher watcher(*view);
    bool hadOkButton = false;
    int buttonCount = 0;
    watcher.onOpen = [&](juce::AlertWindow& alert)
    {
        hadOkButton = okButtonOf(alert) != nullptr;
        // Read inside onOpen, while the alert is still alive.
        buttonCount = alert.getNumButtons();
        guitest::saveSnapshot(alert, "tabs_view_delayed_alert");
    };

    // From another thread, as the worker does.
    std::thread caller(
        [&] {
            view->showAlertLater(u"Status", u"Document Transmitted OK and Registered",
                                 juce::MessageBoxIconType::InfoIcon);
        });
    // Joining ensures the request has been made before the check below. The alert itself still
    // waits for the message thread.
    caller.join();
    EXPECT_EQ(view->getCurrentAlert(), nullptr) << "nothing opens at once";

    // Nobody clicks: the alert closes by itself. The framework's timers may fire a little early or much
    // later under load, so only the order is checked.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return watcher.seenClosed == 1; }, 60000));
    // Exactly one alert was seen, titled with the first argument.
    EXPECT_EQ(watcher.titles, std::vector<juce::String>({ "Status" }));
    EXPECT_TRUE(hadOkButton);
    EXPECT_EQ(buttonCount, 1);
    ASSERT_EQ(watcher.openedAt.size(), 1u);
    EXPECT_LT(watcher.openedAt[0], watcher.closedAt[0]);
    EXPECT_EQ(view->getCurrentAlert(), nullptr);
}

// When the user closes the alert, it goes at once, and the later auto-close finds nothing left to
// act on.
TEST_F(TabsViewTest, AlertClosedByTheUserGoesAtOnceAndTheAutoCloseDoesNothing)
{
    AlertWatcher watcher(*view);
    bool autoCloseCame = false;
    bool stillOpenAtAutoClose = true;
    watcher.onOpen = [&](juce::AlertWindow& alert)
    {
        juce::Component::SafePointer<juce::AlertWindow> target(&alert);
        // Armed after the alert's own close, so it runs after it: by then the user's close has gone through.
        juce::Timer::callAfterDelay(TabsView::alertLifetimeMilliseconds,
                                    [&, target]
                                    {
                                        // The SafePointer is null once the alert is deleted, so
                                        // this is false whether the alert was deleted or is merely
                                        // no longer modal.
                                        stillOpenAtAutoClose = target != nullptr && target->isCurrentlyModal();
                                        autoCloseCame = true;
                                    });
        // The Escape key is the OK button's shortcut.
        static_cast<juce::Component&>(alert).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    };
    view->showAlertLater(u"Operation", u"Card taken out,\nclosing the application.",
                         juce::MessageBoxIconType::WarningIcon);
    // Waits until the watcher has seen the close and the delayed check has also run.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return watcher.seenClosed == 1 && autoCloseCame; }, 30000));
    // True here would mean the alert was still modal when its lifetime ran out.
    EXPECT_FALSE(stillOpenAtAutoClose);
    EXPECT_EQ(watcher.seenOpen, 1);
    EXPECT_EQ(view->getCurrentAlert(), nullptr);
}

// At two widths, the version label must avoid every tab button and the 95 pixels at the right
// edge, and its text must fit the label's width. At 800 wide it returns to its fixed position.
TEST_F(TabsViewTest, TheVersionKeepsOffTheTabsAndTheLogoInANarrowWindow)
{
    // Journal is current and all tabs are shown, so every button has its full width.
    view->setTabStates(1, 1, 1, 2);
    auto& version = view->getVersionLabel();
    auto& bar = view->getTabs().getTabbedButtonBar();
    for (const int width : { 800, 700 })
    {
        SCOPED_TRACE(width);
        view->setSize(width, 800);
        const auto bounds = version.getBounds();
        for (int i = 0; i < bar.getNumTabs(); ++i)
            EXPECT_FALSE(bounds.intersects(view->getLocalArea(&bar, bar.getTabButton(i)->getBounds()))) << i;
        EXPECT_LE(bounds.getRight(), width - 95) << "over the logo";
        EXPECT_LE(version.getFont().getStringWidthFloat(version.getText()), static_cast<float>(bounds.getWidth()))
            << "the version is squeezed";
    }
    view->setSize(800, 800);
    // Back at 800 wide, x = 800 - 204 = 596, the same place as at start.
    EXPECT_EQ(version.getBounds(), juce::Rectangle<int>(800 - 204, 0, 80, 30));
}

// The optional callback given to showAlertLater runs once, and only when the alert is on screen
// and modal.
TEST_F(TabsViewTest, AnAlertsWhenShownRunsOnceItIsOnTheScreen)
{
    int calls = 0;
    bool showingThen = false;
    view->showAlertLater(u"Operation", u"Card taken out,\nclosing the application.",
                         juce::MessageBoxIconType::WarningIcon,
                         [&]
                         {
                             ++calls;
                             auto* alert = view->getCurrentAlert();
                             // Reads the view's current alert at the moment of the call, which
                             // checks that the alert is already showing and modal when the
                             // callback comes.
                             showingThen = alert != nullptr && alert->isShowing() && alert->isCurrentlyModal();
                         });
    // Waiting for the alert to be gone as well confirms that no second call comes during its
    // lifetime.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return calls > 0 && view->getCurrentAlert() == nullptr; }, 30000));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(showingThen);
}

/** Runs an action once, when the watched component hides or goes. */
class GoneWatcher : public juce::ComponentListener
{
public:
    // The action is cleared before it runs, so it fires at most once even when hiding is followed
    // by deletion.
    std::function<void()> onGone;

private:
    void componentVisibilityChanged(juce::Component& component) override
    {
        if (!component.isVisible())
            fire();
    }
    void componentBeingDeleted(juce::Component&) override { fire(); }
    void fire()
    {
        // std::exchange takes the action and leaves onGone empty before calling it. A call made
        // from inside the action, or by a later event, therefore does nothing.
        if (auto action = std::exchange(onGone, nullptr))
            action();
    }
};

// A second alert is requested while the first is open. Both open in request order, and the first
// closes only after the second is already showing. Both are then deleted, and the desktop ends up
// with as many top-level components as before.
TEST_F(TabsViewTest, OverlappingAlertsEachCloseAndGoOnce)
{
    AlertWatcher watcher(*view);
    // Counted after the fixture's window is on the desktop, so this is the baseline to return to.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    juce::Component::SafePointer<juce::AlertWindow> first;
    juce::Component::SafePointer<juce::AlertWindow> second;
    GoneWatcher firstGoes;
    bool secondShownWhenFirstWent = false;
    // Evaluated at the moment the first alert hides or is deleted.
    firstGoes.onGone = [&] { secondShownWhenFirstWent = second != nullptr && second->isShowing(); };
    watcher.onOpen = [&](juce::AlertWindow& alert)
    {
        if (first == nullptr)
        {
            first = &alert;
            // The listener is a local that outlives the alert, so it can report the alert's
            // deletion.
            alert.addComponentListener(&firstGoes);
            // The second comes while the first is open; the first, older one closes first.
            view->showAlertLater(u"Second", u"two", juce::MessageBoxIconType::InfoIcon);
            // Returns early so the first alert is not also recorded as the second.
            return;
        }
        second = &alert;
    };
    view->showAlertLater(u"First", u"one", juce::MessageBoxIconType::WarningIcon);

    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return watcher.seenOpen == 2 && view->getCurrentAlert() == nullptr && first == nullptr; }, 30000));
    EXPECT_EQ(watcher.titles, std::vector<juce::String>({ "First", "Second" }));
    EXPECT_TRUE(secondShownWhenFirstWent);
    // The second alert has been deleted too.
    EXPECT_EQ(second, nullptr);
    // Desktop components can leave only after further messages, so messages are pumped until the
    // count is back.
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }, 30000));
}

// Destroying the view must restore a default that is not a MyLookAndFeel. TearDown then finds an
// empty window pointer and still checks the controller.
TEST_F(TabsViewTest, DeletingTheViewGivesBackTheFrameworkLook)
{
    window.reset();
    // If the default were still a MyLookAndFeel, the cast would return the same address and the
    // two values would match. Any other class gives null, which differs from the address.
    EXPECT_NE(dynamic_cast<MyLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()),
              &juce::LookAndFeel::getDefaultLookAndFeel());
}

} // namespace
