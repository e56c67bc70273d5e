#pragma once

// What a journey stands on: the portal emulator in this process on
// 127.0.0.1 with the demo world's persons, and a desk for one of them: the
// program's main window with its views and controller, over a service
// factory aimed at that portal, with the person's emulated card in a reader
// whose finger comes at once (so the card gate's fingerprint window answers
// itself). The test drives the desk through the views' buttons and fields.

#include "app/application/TarnilToolApplication.h"
#include "app/control/AppController.h"
#include "tests/support/EmulatedCardReader.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class EnvelopeView;
class JournalView;
class KvDocView;
class SignatureView;
class TabsView;

namespace journeys
{
/** The waits' cap: it only ends a hung journey, so it is generous. */
constexpr int patience = 120000;

/** The portal emulator serving the demo world's persons (no seed documents: the journeys make their own). */
class DemoPortal
{
public:
    explicit DemoPortal(const kvportal::EmulatorOptions& options = kvportal::EmulatorOptions());
    /** A portal that routes on paths byte for byte and frames its replies in every way the program must read. */
    static kvportal::EmulatorOptions strict();
    ~DemoPortal();

    kvportal::PortalEmulator emulator;
    const kvportal::WorldPerson& person(const std::string& id) const;
    /** Every transmission from now on meets the action (a failure status, or held), until the faults are cleared. */
    void faultTransmissions(const kvportal::FaultAction& action);
};

/** The language of a desk: "en" or "fr" as KAVROLANG gives it. */
struct Language
{
    const char* name;
    bool french() const { return name[0] == 'f'; }
};

/** How a person is picked from the envelope's person pop-up. */
enum class Pick
{
    mouse,
    keyboard
};

/**
    Answers the modal alerts that the program waits for: armed before the
    click that opens one, it looks for it from inside the alert's own modal
    loop and clicks the button with the given caption.
*/
class DialogAnswerer : private juce::Timer
{
public:
    ~DialogAnswerer() override { stopTimer(); }
    void answer(const juce::String& title, const juce::String& button);
    /** Picks the file in the next file chooser (the program's own, not the system's) and confirms it. */
    void choose(const juce::File& file);
    /** The titles of the alerts answered so far, in order. */
    juce::StringArray answered;
    bool pending() const { return !answers.empty(); }

private:
    void timerCallback() override;
    bool answerAlert();
    bool answerChooser();
    /** A title and a button caption; a chooser's entry has the file's path and no caption. */
    std::vector<std::pair<juce::String, juce::String>> answers;
};

/** One person at the program: window, views and controller, with the card in the reader. */
class Desk
{
public:
    /**
        Starts as the application does: without a command line, or with a document file to open; with the
        person's card, or with the card given.
    */
    Desk(DemoPortal& portal, const std::string& personId, Language language, const juce::File& home,
         const juce::String& documentFile = {}, const kvcardkit::CardImage* card = nullptr);
    ~Desk();

    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    /** Pumps the message loop until the condition holds; fails the journey after the cap. */
    static bool waitUntil(const std::function<bool()>& condition, int cap = patience);

    /** A component of the window or of one of its views by name (the first found, depth first), or nullptr. */
    juce::Component* find(const juce::String& name) const;
    /** The action button with that id when it is shown, or nullptr. */
    juce::Button* shownButton(const juce::String& id) const;
    /** Waits until the action button is shown and enabled; false after the cap. */
    bool waitUntilOffered(const juce::String& id) const;
    /** Waits until the action button is shown and enabled, then clicks it as the mouse does. */
    void click(const juce::String& id);

    /** Types into a participant row and picks the one person the search finds. */
    void pickPerson(int row, const juce::String& search, Pick pick);
    /**
        Wraps the content shown into an envelope: opens the Envelope tab, fills the reference and the
        subject, and picks one person with the keyboard, ready to be sealed.
    */
    void addressTo(const juce::String& reference, const juce::String& subject, const juce::String& person);

    /** Presses a key on the component that has the keyboard focus, as the window's peer hands it on. */
    static void press(const juce::KeyPress& key);
    /** A left click in the middle of the component, as its window's peer hands the mouse on. */
    static void clickOn(juce::Component& target);

    /** Every text that the component and its children show (labels, editors, buttons), one per line. */
    static juce::String textsOf(juce::Component& component);

    /** The action buttons shown (id, enabled), the tabs and the state pictures: for failure messages. */
    juce::String describe() const;

    /** The tab captions, and the index of the current tab. */
    juce::StringArray tabCaptions() const;
    int currentTab() const;

    AppController& controller() { return *appController; }
    EnvelopeView& envelope() const;
    KvDocView& document() const;
    SignatureView& signatures() const;
    JournalView& journal() const;
    TabsView& tabs() const;
    juce::DocumentWindow& window() const { return *mainWindow; }

    /** Closes every alert that was shown without waiting for it. */
    static void closeAlerts();

private:
    /** The window and the four views. */
    juce::Array<juce::Component*> roots() const;

    juce::File previousDirectory;
    testsupport::EmulatedCardReader cardReader;
    std::unique_ptr<AppController> appController;
    std::unique_ptr<TarnilToolApplication::MainWindow> mainWindow;
};
} // namespace journeys
