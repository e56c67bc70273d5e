#pragma once

#include "app/application/IdleMemory.h"
#include "app/application/InstanceServer.h"
#include "app/application/StartOrder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AppController;

/**
    The application object: it makes the controller and the main window and
    turns the start-up, a second start and the system's quit request into
    action messages for the controller.
*/
class TarnilToolApplication : public juce::JUCEApplication, public juce::ActionBroadcaster
{
public:
    class MainWindow;

    TarnilToolApplication();
    /**
        With the channel on which later starts of the program hand over their
        command lines; or, with a refusal, a start that only tells the user why
        it cannot go on and ends with an error code. The start begun in main()
        goes on in its order once the display is open (startorder::StartOrder).
    */
    explicit TarnilToolApplication(std::unique_ptr<singleinstance::InstanceServer> server,
                                   const juce::String& startRefusal = {},
                                   std::unique_ptr<startorder::StartOrder> startBegun = nullptr);
    ~TarnilToolApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The messages of a start: "INIT" on the first, then "COMMAND" with the line or "QUERY". */
    static juce::StringArray startMessages(const juce::String& commandLine, bool firstStart);
    /**
        Sends the first start's messages from the sender. The window's hidden
        views are made on the message thread after the first message (which
        titles the window) is handled and before the next, which may use them.
    */
    static void sendFirstStart(juce::ActionBroadcaster& sender, MainWindow& window, const juce::StringArray& messages);

    /**
        Ends the controller and the main window in the one safe order: the background work stops while the
        views it reports to exist, the window goes with its views (which unregister from the controller as
        they go), then the controller.
    */
    static void deleteInOrder(std::unique_ptr<MainWindow>& window, std::unique_ptr<AppController>& controller);

    /** What the user is told when no display can be opened. */
    static juce::String noDisplayText();

private:
    void listenForLaterStarts();
    /** A later start's line, taken: the window comes forward and the line's messages reach the controller. */
    void takeLaterStart(const juce::String& commandLine);
    /** Restores the main window and brings it in front with the keyboard focus. */
    void bringWindowForward();
    /** The application object that runs in this process, if it is this one's kind. */
    static TarnilToolApplication* running();
    /** Tells the user why this start ends (in a window when a display is open, always on stderr) and ends it. */
    void endStart(const juce::String& title, const juce::String& text);

    // The framework's own hand-over between instances does nothing on Linux; this channel does it.
    std::unique_ptr<singleinstance::InstanceServer> instanceServer;
    juce::String refusal;
    std::unique_ptr<startorder::StartOrder> start;
    std::unique_ptr<IdleMemory> idleMemory;
    // Declared in this order so that the controller goes first, while the window and its views still exist.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AppController> controller;
};

/** The main window: language, translations, restart button, dropped files and the tabbed view. */
class TarnilToolApplication::MainWindow : public juce::DocumentWindow,
                                          public juce::FileDragAndDropTarget,
                                          public juce::Button::Listener,
                                          public juce::ActionBroadcaster
{
public:
    /** Whether the views of the tabs not shown first are made with the window or by buildHiddenViews(). */
    enum class HiddenViews
    {
        buildNow,
        buildOnRequest
    };

    /**
        In the language given, or, when none is, the one chooseLanguage() gives. Choosing it sets the C library's
        locale for a moment: a caller with other threads at work chooses it before they start.
    */
    explicit MainWindow(AppController* controller, HiddenViews hiddenViews = HiddenViews::buildNow,
                        const juce::String& chosenLanguage = {});
    /**
        The frame alone, titled "Tarnil", in the language given (chosen as above when empty), not shown yet: the
        controller and its views come with attach(), and placeAndShow() shows it.
    */
    explicit MainWindow(const juce::String& chosenLanguage);
    ~MainWindow() override;

    /** Gives the window its controller and the tabbed view over it; once, on a window made without one, before
        placeAndShow(). */
    void attach(AppController& controller, HiddenViews hiddenViews);
    /** Sizes and centres the window on the main display, then shows it. */
    void placeAndShow();

    void closeButtonPressed() override;
    void resized() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void buttonClicked(juce::Button* button) override;

    /**
        Sends what the display has not received yet (the title with it), then
        makes the views of the tabs not shown first and shows the holder in
        them when the holder is known. Message thread.
    */
    void buildHiddenViews();
    /** buildHiddenViews() in the controller's turn: after the first start message, which may wait for the card. */
    void buildHiddenViewsInTurn();

    /** The language chosen at construction ("fr-FR", "en" ...), as the environment or the system gave it. */
    juce::String getLanguage() const { return language; }

    /** "KAVROLANG", or the system's language when it is absent or "NOTSET". */
    static juce::String chooseLanguage();
    /** Installs the French texts for a language beginning with "fr" (any case), else the English ones. */
    static void installTranslations(const juce::String& language);

private:
    std::unique_ptr<juce::DrawableButton> restartButton;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    AppController* controller = nullptr;
    juce::String language;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
