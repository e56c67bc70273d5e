#pragma once

// A controller over the real service factory, with an emulated reader that
// holds a complete card whose enrolled finger the reader presents, and
// helpers that answer the modal dialogs the controller opens.

#include "app/control/AppController.h"
#include "app/control/common/ViewCalls.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "services/factory/ServiceFactory.h"
#include "services/parser/SignedState.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace controllertest
{
inline kvcardkit::CardImage holderCard()
{
    static const auto made = []
    {
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        return kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make());
    }();
    return made.image;
}

/** Every alert window on the desktop (the modal ones and those not waited for). */
inline juce::Array<juce::AlertWindow*> alertWindows()
{
    juce::Array<juce::AlertWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int index = 0; index < desktop.getNumComponents(); ++index)
        if (auto* window = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(index)))
            windows.add(window);
    return windows;
}

inline juce::TextButton* buttonNamed(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** The file's bytes; empty when it cannot be read. */
inline std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** How many signatories of the document bytes have signed, as the controller's parser reads them. */
inline int signatureCount(const AppController& controller, const std::string& bytes)
{
    const auto copy = controller.services.parser->parseDocumentCopy(bytes, controller.getCardHolder().getUserId());
    int count = 0;
    for (const auto& signatory : copy->getSignatories())
        if (signatory != nullptr && kvservice::isSigned(*signatory))
            ++count;
    return count;
}

/** The waits' cap for the alerts told: it only ends a hung test. */
constexpr int alertPatience = 60000;

/**
    Waits until every alert told so far is on the screen: the steps posted so far have run (a job's result, the
    alert it asks for), and no alert asked for later (viewcalls::alertLater) is still on its way. What a job still
    running will tell is the caller's to wait for.
*/
inline bool waitForToldAlerts()
{
    return guitest::deliverPostedMessages(alertPatience) &&
           guitest::pumpMessagesUntil([] { return viewcalls::alertsOnTheirWay() == 0; }, alertPatience) &&
           guitest::deliverPostedMessages(alertPatience);
}

/** Titles and texts of the alerts shown without waiting, once every alert told is shown; then closes them. */
inline juce::StringArray takeShownAlerts()
{
    EXPECT_TRUE(waitForToldAlerts()) << "an alert told never showed";
    juce::StringArray titles;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> closed;
    for (auto* alert : alertWindows())
    {
        titles.add(alert->getName() + " / " + alert->getDescription());
        alert->exitModalState(0);
        closed.add(alert);
    }
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            for (const auto& alert : closed)
                if (alert != nullptr && alert->isVisible())
                    return false;
            return true;
        },
        alertPatience))
        << "an alert closed stays on the screen";
    return titles;
}

/** Waits until an alert of that title is shown, then takes every alert shown as takeShownAlerts does. */
inline juce::StringArray takeAlertsOnceShown(const juce::String& title)
{
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            for (auto* alert : alertWindows())
                if (alert->getName() == title)
                    return true;
            return false;
        },
        alertPatience))
        << "no alert \"" << title << "\" was shown";
    return takeShownAlerts();
}

/** The program's log while it lives: every line written to it, from any thread. */
class CapturedLog : public juce::Logger
{
public:
    CapturedLog() { juce::Logger::setCurrentLogger(this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    /** Whether a line written so far holds every one of the words. */
    bool holds(const juce::StringArray& words) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (const auto& line : lines)
        {
            bool all = true;
            for (const auto& word : words)
                all = all && line.contains(word);
            if (all)
                return true;
        }
        return false;
    }

    juce::String text() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines.joinIntoString("\n");
    }

protected:
    void logMessage(const juce::String& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.add(message);
    }

private:
    mutable std::mutex mutex;
    juce::StringArray lines;
};

/** What a dialog showed before the clicker answered it. */
struct SeenDialog
{
    juce::String title;
    juce::String text;
};

/**
    While a modal loop runs, looks every 50 ms for the modal alert window and
    clicks the button with the given text; the step may act first (for
    example plug a reader in). Records what each answered window showed.
*/
class DialogClicker : public juce::Timer
{
public:
    void answer(const juce::String& buttonText, std::function<void()> before = {})
    {
        answers.push_back({ buttonText, std::move(before) });
        startTimer(50);
    }

    void timerCallback() override
    {
        if (answers.empty())
        {
            stopTimer();
            return;
        }
        auto* modal = juce::Component::getCurrentlyModalComponent();
        auto* window = dynamic_cast<juce::AlertWindow*>(modal);
        // The click is delivered as a message of its own: on a busy machine a tick may come before it.
        if (window == nullptr || window == lastAnswered.getComponent())
            return;
        auto* button = buttonNamed(*window, answers.front().buttonText);
        if (button == nullptr)
            return;
        seen.push_back({ window->getName(), window->getDescription() });
        if (answers.front().before)
            answers.front().before();
        answers.erase(answers.begin());
        lastAnswered = window;
        button->triggerClick();
    }

    std::vector<SeenDialog> seen;

private:
    struct Answer
    {
        juce::String buttonText;
        std::function<void()> before;
    };
    std::vector<Answer> answers;
    juce::Component::SafePointer<juce::AlertWindow> lastAnswered;
};

/** Acts from inside the operation's own loops: each step waits for its condition, then acts once, in order. */
class Script : public juce::Timer
{
public:
    ~Script() override { stopTimer(); }

    void then(std::function<bool()> ready, std::function<void()> act)
    {
        steps.push_back({ std::move(ready), std::move(act) });
        startTimer(20);
    }

    bool done() const { return steps.empty(); }

    void timerCallback() override
    {
        ++ticks;
        if (steps.empty() || !steps.front().ready())
            return;
        auto act = std::move(steps.front().act);
        steps.erase(steps.begin());
        act();
        if (steps.empty())
            stopTimer();
    }

    int ticks = 0;

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps;
};

/**
    Runs act, which opens a waited-for alert (the quit's notice), and reads and closes the first one shown:
    "title\ntext"; empty when none came before the cap, which only ends a hung test.
*/
inline juce::String firstWaitedAlertOf(const std::function<void()>& act, int patience)
{
    juce::String notice;
    Script closing;
    closing.then([]
                 { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
                 [&notice]
                 {
                     auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                     notice = window->getName() + "\n" + window->getDescription();
                     window->exitModalState(1);
                 });
    act();
    guitest::pumpMessagesUntil([&] { return closing.done(); }, patience);
    return notice;
}

class ControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        readers.clear();
        plugReaderWithCard();
        folder = juce::File::createTempFile("tarnil-controller");
        ASSERT_TRUE(folder.createDirectory());
        // The working folder takes what the controller writes there (the record of accepted documents): a
        // record left in the folder tests start in would be another test's at its quit.
        previousFolder = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();
    }

    void TearDown() override
    {
        dismissAlerts();
        controller.reset();
        readers.clear();
        if (previousFolder != juce::File())
            previousFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    void plugReaderWithCard()
    {
        readerId = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(readerId, holderCard());
    }

    /** With a portal address, the controller's services talk to that portal instead of the built-in one. */
    AppController& makeController(const std::string& portalBase = {})
    {
        controller = portalBase.empty()
                         ? std::make_unique<AppController>()
                         : std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portalBase));
        controller->quitRequest = [this] { ++quitRequests; };
        return *controller;
    }

    /** Closes the alerts that were shown without waiting, once every alert told is shown. */
    static void dismissAlerts() { takeShownAlerts(); }

    static juce::StringArray alertTitles()
    {
        juce::StringArray titles;
        for (auto* window : alertWindows())
            titles.add(window->getName());
        return titles;
    }

    kvcardkit::EmulatedReaders& readers = kvcardkit::EmulatedReaders::instance();
    std::uint64_t readerId = 0;
    std::unique_ptr<AppController> controller;
    int quitRequests = 0;
    juce::File folder;
    juce::File previousFolder;
};
} // namespace controllertest
