#pragma once

#include "views/look/MyLookAndFeel.h"
#include "views/tabs/TabPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

class AppController;

/**
    The main window's content: installs the program's look and feel, holds
    the Envelope, Document, Signatures/Incoming and Journal views in one
    tabbed component (each in a TabPage), shows the version and the logo in the tab bar's free
    area, and lets the controller set the tabs' states, rename the third tab
    and show alerts later on the message thread.

    Construction and painting on the message thread. setTabStates and
    setThirdTabCaption hold the message-manager lock; showAlertLater may be
    called from any thread and takes no lock.
*/
class TabsView : public juce::Component
{
public:
    static constexpr int tabCount = 4;
    /** How long after the request a delayed alert opens, and how long it stays open. */
    static constexpr int alertDelayMilliseconds = 500;
    static constexpr int alertLifetimeMilliseconds = 3000;
    /** The tab shown first: Signatures, which becomes Incoming. */
    static constexpr int firstTab = 2;

    /** Whether the views of the tabs not shown first are made with this view or on request. */
    enum class HiddenViews
    {
        buildNow,
        buildOnRequest
    };

    TabsView(AppController& controller, const juce::String& languageText,
             HiddenViews hiddenViews = HiddenViews::buildNow);
    ~TabsView() override;

    /**
        One state per tab in tab order: below 0 hidden (empty caption), 0
        disabled, 1 enabled, 2 or more enabled, and the first such tab becomes
        the current one. Any thread.
    */
    void setTabStates(int envelope, int document, int third, int journal);
    /** Renames the third tab when it shows another caption, and keeps the caption for setTabStates. */
    void setThirdTabCaption(const juce::String& caption);

    /**
        Opens an alert with one "OK" button 500 ms from now on the message
        thread; it clicks its own "OK" 3000 ms after it opened. Any thread;
        returns at once. whenShown, when given, runs on the message thread
        once the alert is on the screen.
    */
    void showAlertLater(const std::u16string& title, const std::u16string& message, juce::MessageBoxIconType iconType,
                        std::function<void()> whenShown = {});

    /** Makes the views of the tabs not shown first, where they are not made yet. */
    void buildHiddenViews();
    /** The view that a tab shows, or null while it is not made. */
    juce::Component* getTabView(int index) const;

    juce::TabbedComponent& getTabs() { return *tabs; }
    juce::Label& getVersionLabel() { return *versionLabel; }
    MyLookAndFeel& getMyLookAndFeel() { return lookAndFeel; }
    /** The alert that the latest delayed alert opened, while it is open. */
    juce::AlertWindow* getCurrentAlert() const { return currentAlert.getComponent(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    static void runDelayedAlert(juce::Component::SafePointer<TabsView> view, const juce::String& title,
                                const juce::String& message, juce::MessageBoxIconType iconType,
                                const std::function<void()>& whenShown);
    void addViews(HiddenViews hiddenViews);
    void layOutVersionLabel();
    /** The logo's room at the right of the tab bar, and the gap the version keeps to it and to the tabs. */
    static constexpr int logoWidth = 95;
    static constexpr int versionGap = 2;

    // Declared in the reverse of the order in which they go.
    MyLookAndFeel lookAndFeel;
    juce::Component::SafePointer<juce::AlertWindow> currentAlert;
    juce::String captions[tabCount];
    juce::String languageText;
    AppController* controller;
    juce::Image logo;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::TabbedComponent> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TabsView)
};
