// A desk started where the record of accepted documents cannot be read (a
// pipe, a link to an endless device, a file over the record's size): the
// window is titled with the holder's name, the start lists the incoming
// documents as usual, the Envelope's warning line and the line the start
// shows (the Incoming list's) name the record and why it could not be read
// in the desk's language, and the thing at the record's name is left as it was.

#include "app/control/AppController.h"
#include "app/text/WideText.h"
#include "tests/journeys/JourneyDesk.h"
#include "tests/support/UnreadableRecord.h"
#include "views/envelope/EnvelopeView.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

namespace
{
using journeys::Desk;

class AcceptedRecordJourney : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("tarnil-record-journey");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

/** The Incoming list's line as shown (a line too long for its place keeps its start), or whole (its tooltip). */
juce::String signatureInfoOf(Desk& desk, bool whole = false)
{
    for (auto* child : desk.signatures().getChildren())
        if (auto* info = dynamic_cast<juce::TextEditor*>(child); info != nullptr && child->getName() == "infoText")
            return whole && info->getTooltip().isNotEmpty() ? info->getTooltip() : info->getText();
    return {};
}

TEST_P(AcceptedRecordJourney, AnUnreadableRecordGivesAWindowAndAWarningLine)
{
    const journeys::Language language { GetParam() };
    journeys::DemoPortal portal;
    for (const auto& testCase : unreadablerecord::kinds())
    {
        SCOPED_TRACE(testCase.name);
        const auto home = folder.getChildFile(testCase.name);
        ASSERT_TRUE(home.createDirectory());
        const auto record = home.getChildFile(".tarnil-accepted");
        const auto recordPath = record.getFullPathName().toStdString();
        ASSERT_TRUE(testCase.make(recordPath));
        const auto before = unreadablerecord::describeThingAt(recordPath);

        Desk desk(portal, "alice", language, home);
        EXPECT_TRUE(desk.window().getName().startsWith(TRANS("Kavro client for ["))) << desk.window().getName();
        // The start goes on as usual: the incoming documents are listed.
        EXPECT_TRUE(Desk::waitUntil(
            [&]
            {
                return signatureInfoOf(desk, true)
                    .contains(TRANS(" - connection OK. There are no new/incoming Documents")
                                  .fromFirstOccurrenceOf(" - ", false, false));
            }))
            << desk.describe() << signatureInfoOf(desk);
        // The cause is named: what stands there, or its size.
        const auto cause = juce::String(testCase.name).startsWith("a file")
                               ? TRANS("it is larger than 64 KB")
                               : TRANS("it is not a regular file of yours");
        const auto warning = widetext::toJuce(desk.envelope().getWarning());
        EXPECT_TRUE(warning.contains(record.getFullPathName())) << warning;
        EXPECT_TRUE(warning.contains(language.french() ? "n'a pas pu être lue" : "could not be read")) << warning;
        EXPECT_TRUE(warning.contains(cause)) << warning;
        // A start without a document shows the Incoming list, not the Envelope: its line tells it too.
        // What fits shows the cause; the whole line names where.
        const auto line = signatureInfoOf(desk);
        EXPECT_TRUE(line.contains(language.french() ? "n'a pas pu être lue" : "could not be read")) << line;
        EXPECT_TRUE(line.contains(cause)) << line;
        EXPECT_TRUE(signatureInfoOf(desk, true).contains(record.getFullPathName())) << signatureInfoOf(desk, true);
        EXPECT_EQ(unreadablerecord::describeThingAt(recordPath), before);
    }
}

std::string recordJourneyLanguage(const ::testing::TestParamInfo<const char*>& parameter)
{
    return parameter.param;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, AcceptedRecordJourney, ::testing::Values("en", "fr"), recordJourneyLanguage);
} // namespace
