// What a failed answer to an incoming document tells the holder, in English and in French, through the real
// controller and window against the portal emulator: the portal out of service, the portal refusing the
// request in its own words, a Cancel the holder chose, and an accept that the record cannot take. The listed row, the
// alert's OK and the progress window's Cancel are clicked with the pointer through the X server.

#include "app/followup/AcceptanceRecordText.h"
#include "model/base/OwnedDescriptor.h"
#include "tests/app/control/DemoDeskFixture.h"
#include "tests/gui/RealInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
/**
    While the accept runs its loops: clicks the progress window's Cancel once the portal holds the request
    (when asked to), and records every alert with a warning or information icon, answering it with a click on
    its OK button. When a click did not land within a few seconds, the window's peer gets it instead.
*/
class AlertWatcher : public juce::Timer
{
public:
    AlertWatcher(kvportal::PortalEmulator& watchedPortal, bool cancelHeld) : portal(watchedPortal), cancel(cancelHeld)
    {
        startTimer(50);
    }
    ~AlertWatcher() override { stopTimer(); }

    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (window == nullptr || !window->isShowing() || window->getPeer() == nullptr)
            return;
        const bool progress = controllertest::buttonNamed(*window, TRANS("Cancel")) != nullptr &&
                              controllertest::buttonNamed(*window, "OK") == nullptr;
        if (progress && !(cancel && portal.heldCount() > 0))
            return;
        if (window == lastClicked.getComponent() && ++ticksSinceClick < 60)
            return;
        auto* button = controllertest::buttonNamed(*window, progress ? TRANS("Cancel") : juce::String("OK"));
        if (button == nullptr)
            return;
        if (window != lastClicked.getComponent())
        {
            if (progress)
                cancelled = true;
            else
                alerts.push_back({ window->getName(), window->getDescription(), window->getAlertType() });
        }
        const bool again = window == lastClicked.getComponent();
        lastClicked = window;
        ticksSinceClick = 0;
        // A click through the X server may not land on a loaded machine (the pointer tool is a process of its own
        // that may not start or may be lost behind a window just shown): the window then gets the click as its
        // peer hands one on, so that the test waits on the program and never on the tool.
        if (again || !guitest::clickOn(*button))
            guitest::clickThroughPeer(*button);
    }

    struct Seen
    {
        juce::String title;
        juce::String description;
        juce::MessageBoxIconType icon;
    };
    std::vector<Seen> alerts;
    bool cancelled = false;

private:
    kvportal::PortalEmulator& portal;
    const bool cancel;
    juce::Component::SafePointer<juce::AlertWindow> lastClicked;
    int ticksSinceClick = 0;
};

/** The holder's language is the parameter: each language runs in a process of its own. */
class FailureWordsTest : public controllertest::DemoDeskFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void TearDown() override
    {
        DemoDeskFixture::TearDown();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }

    /** Dave's desk in the language, with his one incoming document selected by a click on its row. */
    void deskWithSelectedDocument(const char* language)
    {
        ::setenv("KAVROLANG", language, 1);
        ASSERT_NO_FATAL_FAILURE(startDaveDesk());
        window->setVisible(true);
        ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::withPointer));
        controller->stopBackgroundWork();
    }
};

TEST_P(FailureWordsTest, AFailedAcceptSaysWhatFailedAndWhatToDoInTheHoldersLanguage)
{
    struct Row
    {
        const char* language;
        kvportal::FaultAction fault;
        const char* advice; // the translated advice; null where no alert is due
        const char* words;  // what the technical cause quotes
    };
    const Row rows[] = {
        { "en", kvportal::FaultAction::status(503, "down for maintenance"),
          "The portal did not answer; try again later", "HTTP_503 down for maintenance" },
        { "fr", kvportal::FaultAction::status(503, "down for maintenance"),
          "Le portail n'a pas répondu ; réessayez plus tard", "HTTP_503 down for maintenance" },
        { "en", kvportal::FaultAction::status(409, "copy EMU1.X.1 is not accepted\n<p>see the journal</p>"),
          "The portal refused the request: copy EMU1.X.1 is not accepted see the journal", "HTTP_409 copy" },
        { "fr", kvportal::FaultAction::status(409, "copy EMU1.X.1 is not accepted\n<p>see the journal</p>"),
          "Le portail a refusé la demande : copy EMU1.X.1 is not accepted see the journal", "HTTP_409 copy" },
        // The portal's words are UTF-8, as every cause.
        { "fr", kvportal::FaultAction::status(500, "D\xc3\xa9p\xc3\xb4t refus\xc3\xa9"),
          "Le portail n'a pas répondu ; réessayez plus tard", "HTTP_500 D\xc3\xa9p\xc3\xb4t refus\xc3\xa9" },
        { "en", kvportal::FaultAction::hold(), nullptr, nullptr },
        { "fr", kvportal::FaultAction::hold(), nullptr, nullptr },
    };
    bool first = true;
    for (const auto& row : rows)
    {
        if (juce::String(row.language) != GetParam())
            continue;
        SCOPED_TRACE(juce::String(row.language) + " " + row.fault.describe());
        if (!first)
        {
            // Each row starts from the portal's first state with a desk of its own.
            TearDown();
        }
        first = false;
        ASSERT_NO_FATAL_FAILURE(deskWithSelectedDocument(row.language));
        fault(kvportal::Route::IncomingAccept, row.fault);

        const bool held = row.advice == nullptr;
        AlertWatcher watcher(*portal, held);
        click("av_Accept");
        release();

        if (held)
        {
            EXPECT_TRUE(watcher.cancelled) << "the progress window's Cancel was clicked";
            EXPECT_TRUE(watcher.alerts.empty())
                << "a Cancel the holder chose is told as a failure: " << watcher.alerts.front().description;
            continue;
        }
        ASSERT_EQ(watcher.alerts.size(), 1u);
        const auto& alert = watcher.alerts.front();
        EXPECT_EQ(alert.title, TRANS("ACCEPT Document Failure"));
        EXPECT_EQ(alert.icon, juce::MessageBoxIconType::WarningIcon);
        const auto message = alert.description.fromFirstOccurrenceOf(". ", false, false);
        // First what failed and what to do, in the holder's language; then the technical cause below it.
        EXPECT_TRUE(message.startsWith(juce::String::fromUTF8(row.advice) + "\n\n" + TRANS("Cause: "))) << message;
        EXPECT_TRUE(message.contains(juce::String::fromUTF8(row.words))) << message;
        EXPECT_FALSE(message.contains("ERROR: ") || message.contains("ERREUR : ")) << message;
        if (juce::String(row.language) == "fr")
        {
            EXPECT_NE(TRANS("ACCEPT Document Failure"), "ACCEPT Document Failure") << "the French title is shown";
        }
    }
}

// Recorded first, an accept is fetched at a later start whatever became of it; one that cannot be recorded does
// not leave, and the holder learns where the record is and why it could not take the accept: not a regular file
// of theirs, too large, full, held by another program. Once it can take it, the accept goes.
TEST_P(FailureWordsTest, AnAcceptThatCannotBeRecordedIsNotSentAndSaysWhereAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(deskWithSelectedDocument(GetParam()));
    const auto record = folder.getChildFile(".tarnil-accepted");
    const auto writeText = [&record](const std::string& text)
    { return record.replaceWithData(text.data(), text.size()); };
    std::string full;
    for (std::size_t index = 0; index < acceptancerecord::mostEntries; ++index)
        full += "8.0.0.0.99\tABCDEF0123456789." + std::to_string(1000 + index) + "\n";
    kvutils::OwnedDescriptor otherProgram;
    struct Case
    {
        const char* name;
        std::function<bool()> make;
        /** The cause, in the holder's words. */
        juce::String cause;
    };
    const Case cases[] = {
        // A folder that holds a file: it cannot be replaced, whoever runs the test.
        { "a folder stands at its name", [&] { return record.getChildFile("kept").create().wasOk(); },
          TRANS("it is not a regular file of yours") },
        { "a file over 64 KB", [&] { return writeText(std::string(acceptancerecord::largestBytes + 1, '\n')); },
          TRANS("it is larger than 64 KB") },
        { "a record of 256 entries", [&] { return writeText(full); },
          TRANS("it is full: 256 documents wait for their copy") },
        { "another program holds its lock",
          [&]
          {
              // A descriptor of its own, as another program's: its lock is not this ledger's.
              otherProgram = kvutils::OwnedDescriptor(
                  ::open(record.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
              return otherProgram.isValid() && ::flock(otherProgram.get(), LOCK_EX) == 0;
          },
          TRANS("another program holds it") },
    };
    const auto folderAdvice = TRANS("Your acceptance was not sent: the list of the documents you accepted could not be "
                                    "written to %p. Make sure this folder can be written to, then accept again.")
                                  .replace("%p", record.getFullPathName());
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.make());
        portal->clearRequests();
        {
            AlertWatcher watcher(*portal, false);
            click("av_Accept");
            ASSERT_EQ(watcher.alerts.size(), 1u);
            EXPECT_EQ(watcher.alerts.front().title, TRANS("ACCEPT Document Failure"));
            const auto& description = watcher.alerts.front().description;
            EXPECT_TRUE(description.contains(record.getFullPathName())) << description;
            EXPECT_TRUE(description.contains(row.cause)) << description;
            // The folder can be written to: no word that says otherwise, nor of trying again.
            EXPECT_FALSE(description.contains(folderAdvice)) << description;
            EXPECT_FALSE(description.contains(
                TRANS("The operation did not complete; try again, and report the cause below if it persists")))
                << description;
            EXPECT_FALSE(description.contains(TRANS("Cause: "))) << description;
        }
        // Neither the accept nor the question whether the portal took it, which only an accept sent can raise.
        for (const auto& request : portal->requests())
            EXPECT_TRUE(request.route != kvportal::Route::IncomingAccept &&
                        request.route != kvportal::Route::StoreExists)
                << request.target;
        EXPECT_FALSE(controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid));
        EXPECT_EQ(listedUid(), uid) << "the document is still offered to the holder";
        otherProgram = kvutils::OwnedDescriptor();
        ASSERT_TRUE(record.deleteRecursively());
    }

    AlertWatcher watcher(*portal, false);
    click("av_Accept");
    EXPECT_TRUE(guitest::pumpMessagesUntil([this] { return documentFile().isNotEmpty(); }, patience))
        << "the accepted copy reaches the folder";
    EXPECT_TRUE(watcher.alerts.empty()) << watcher.alerts.front().description;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, FailureWordsTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
