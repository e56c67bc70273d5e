// The Envelope view as the controller drives it: its setters and accessors,
// the action buttons and the messages its buttons and editors send.

#include "app/text/WideText.h"
#include "tests/gui/ShownTooltip.h"
#include "tests/support/ImageSequenceSteps.h"
#include "tests/views/envelope/EnvelopeTestSupport.h"
#include "views/buttons/MultiImageButton.h"
#include "views/envelope/ParticipantRow.h"

#include <gtest/gtest.h>

using envelopetest::click;
using envelopetest::findChild;
using envelopetest::MessageRecorder;

namespace
{

// Each test builds an unwindowed view with two null arguments. Its action and change messages both
// go to one recorder.
class EnvelopeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<EnvelopeView>(nullptr, nullptr);
        view->addActionListener(&recorder);
        view->addChangeListener(&recorder);
    }

    void TearDown() override { view.reset(); }

    // Looks a button up by component name. Buttons renamed by setActionButtons must be asked for
    // by their new id, not by OPEN, EXIT or SEAL.
    juce::TextButton& button(const juce::String& name)
    {
        auto* found = findChild<juce::TextButton>(*view, name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    juce::TextEditor& editor(const juce::String& name) { return *findChild<juce::TextEditor>(*view, name); }
    juce::Label& label(const juce::String& name) { return *findChild<juce::Label>(*view, name); }
    juce::MultiImageButton& docState() { return *findChild<juce::MultiImageButton>(*view, "DocState"); }

    MessageRecorder recorder;
    std::unique_ptr<envelopetest::ProgramLook> look; // outlives the view
    std::unique_ptr<EnvelopeView> view;
};

TEST_F(EnvelopeViewTest, BuildsTheComponentsInOrderWithSenderRowBeforeTheStatePicture)
{
    // The expected order is the order in which children were added. The first participant row
    // (role0, FB0, PT0, BB0) comes before DocState.
    const juce::StringArray expected { "infoChip",
                                       "infoText",
                                       "OPEN",
                                       "saveButton",
                                       "loadButton",
                                       "referenceLabel",
                                       "subjectLabel",
                                       "partiesLabel",
                                       "referenceText",
                                       "subjectText",
                                       "createOrSealLabel",
                                       "createdOrSealedDate",
                                       "registeredLabel",
                                       "registeredDate",
                                       "docUidText",
                                       "EXIT",
                                       "SEAL",
                                       "warningLabel",
                                       "role0",
                                       "FB0",
                                       "PT0",
                                       "BB0",
                                       "DocState" };
    juce::StringArray names;
    for (auto* child : view->getChildren())
        names.add(child->getName());
    EXPECT_EQ(names, expected);
    // Without any setSize call, the view starts at 600 by 400, with Save greyed and an
    // eight-image, disabled state picture.
    EXPECT_EQ(view->getWidth(), 600);
    EXPECT_EQ(view->getHeight(), 400);
    EXPECT_FALSE(button("saveButton").isEnabled());
    EXPECT_FALSE(docState().isEnabled());
    EXPECT_EQ(docState().getNumImages(), 8);
}

TEST_F(EnvelopeViewTest, LaysOutAgainstTheWidth)
{
    // At 800 px wide, loadButton starts where saveButton ends (644 + 70 = 714) and ends at 784.
    // infoText stops at 636, leaving 8 px before Save. subjectText ends at 136 + 656 = 792, which
    // is 8 px inside the right edge.
    view->setSize(800, 600);
    EXPECT_EQ(button("saveButton").getBounds(), juce::Rectangle<int>(644, 40, 70, 24));
    EXPECT_EQ(button("loadButton").getBounds(), juce::Rectangle<int>(714, 40, 70, 24));
    EXPECT_EQ(editor("infoText").getBounds(), juce::Rectangle<int>(8, 40, 628, 24));
    EXPECT_EQ(editor("subjectText").getBounds(), juce::Rectangle<int>(136, 168, 656, 24));
    // The date column keeps its right edge and is at least 180 px wide (wider when a whole date needs it).
    const auto uid = editor("docUidText").getBounds();
    EXPECT_EQ(uid.getRight(), 792);
    EXPECT_GE(uid.getWidth(), 180);
    // Zeroing x and width leaves only y (132) and height (24) to compare, because the column's
    // left edge moves with the date width.
    EXPECT_EQ(uid.withX(0).withWidth(0), juce::Rectangle<int>(0, 132, 0, 24));
    EXPECT_EQ(editor("PT0").getBounds(), juce::Rectangle<int>(136, 228, 656, 24));
    view->addEmptyParticipantRow();
    ASSERT_EQ(view->getNumParticipantRows(), 2);
    EXPECT_EQ(findChild(*view, "BB1")->getBounds(), juce::Rectangle<int>(62, 258, 28, 28));
    EXPECT_EQ(findChild(*view, "FB1")->getBounds(), juce::Rectangle<int>(98, 258, 30, 28));
    EXPECT_EQ(findChild(*view, "role1")->getBounds(), juce::Rectangle<int>(8, 260, 82, 24));
}

TEST_F(EnvelopeViewTest, AWholeIsoDateShowsInTheDateFieldsAtEveryWidth)
{
    // This 25-character ISO date with offset is the widest form the date fields must show.
    const std::u16string created = u"2026-12-15T02:30:07+00:00";
    view->setCreatedDate(created);
    view->setRegisteredDate(created);
    for (const int width : { 600, 700, 800 })
    {
        view->setSize(width, 600);
        for (const char* name : { "createdOrSealedDate", "registeredDate" })
        {
            auto& date = editor(name);
            const auto where = ::testing::Message() << name << " at " << width << " px";
            EXPECT_EQ(date.getText(), "2026-12-15T02:30:07+00:00") << where;
            // The whole date fits inside the field minus its border. An index of 0 at the left
            // indent means the editor is not scrolled sideways.
            EXPECT_LE(date.getTextWidth(), date.getWidth() - date.getBorder().getLeftAndRight()) << where;
            EXPECT_EQ(date.getTextIndexAt(date.getLeftIndent() + 1, date.getHeight() / 2), 0) << where;
            // Both date fields stay right-aligned 8 px from the view's edge at every width.
            EXPECT_EQ(date.getRight(), width - 8) << where;
        }
        // Each label ends before its field begins.
        EXPECT_LE(findChild(*view, "createOrSealLabel")->getRight(), editor("createdOrSealedDate").getX());
        EXPECT_LE(findChild(*view, "registeredLabel")->getRight(), editor("registeredDate").getX());
    }
}

TEST_F(EnvelopeViewTest, AnInformationLineLongerThanItsFieldShowsItsStartAndTellsTheRestInItsTooltip)
{
    view->setSize(700, 600);
    auto& info = editor("infoText");
    const std::u16string line = u"@2026-12-15 02:05 - Document (986B1E2811EC703E.00001) failed to fetch, not lost, "
                                u"check your Internet connection and Retry";
    view->setInfoText(line);
    // This guards the premise: the line must really overflow the field, or the tooltip check below
    // proves nothing.
    ASSERT_GT(info.getTextWidth(), info.getWidth());
    // The first character sits at the field's left edge.
    EXPECT_EQ(info.getTextIndexAt(info.getLeftIndent() + 1, info.getHeight() / 2), 0);
    EXPECT_EQ(info.getTooltip(), info.getText());

    view->setInfoText(u"@2026-12-15 02:05 short");
    EXPECT_EQ(info.getTextIndexAt(info.getLeftIndent() + 1, info.getHeight() / 2), 0);
    // A line that fits clears the tooltip set by the previous long line.
    EXPECT_TRUE(info.getTooltip().isEmpty());
}

// A document id longer than its field shows its start; resting the real pointer on it shows the whole id in
// the tooltip. An id that fits, or none, gives no tooltip.
TEST_F(EnvelopeViewTest, AnIdLongerThanItsFieldIsToldWholeInTheTooltipUnderThePointer)
{
    // The look is installed before the window so the tooltip is drawn with the program's colours.
    // ShownTooltip is created before the pointer rests on the field.
    look = std::make_unique<envelopetest::ProgramLook>();
    guitest::ShownTooltip tooltip;
    envelopetest::ViewWindow window(*view, 700, 600);
    ASSERT_TRUE(guitest::bringToFrontActive(window.window));
    auto& uid = editor("docUidText");

    const juce::String longId = "986B1E2811EC703E986B1E2811EC703E.00001";
    view->setDocUid(widetext::toWide(longId));
    ASSERT_GT(uid.getTextWidth(), uid.getWidth()) << "the id does not fit its field";
    EXPECT_EQ(uid.getTextIndexAt(uid.getLeftIndent() + 1, uid.getHeight() / 2), 0) << "the field shows its start";
    ASSERT_TRUE(guitest::ShownTooltip::pointAt(uid));
    // The real pointer is moved onto the field, and the test pumps until the drawn tooltip text is
    // the whole id.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return tooltip.drawn() == longId; }, 60000))
        << "drawn: " << tooltip.drawn();

    // A short id clears the tooltip, a long one restores it, and clearEnvelope clears it again.
    view->setDocUid(u"EMU1.X.1");
    EXPECT_EQ(uid.getTooltip(), "");
    view->setDocUid(widetext::toWide(longId));
    EXPECT_EQ(uid.getTooltip(), longId);
    view->clearEnvelope();
    EXPECT_EQ(uid.getTooltip(), "");
}

TEST_F(EnvelopeViewTest, SettersKeepTheTextsAndAccessorsReadTheEditors)
{
    view->setReference(u"REF-42");
    view->setSubject(u"Contrat d'\u00e9t\u00e9");
    view->setDocUid(u"EMU1.8F3A0C11D2E4B7A9.00001");
    view->setWarning(u"Missing participant");
    view->setInfoText(u"/tmp/a.kvx [saved]");

    EXPECT_EQ(view->getReference(), u"REF-42");
    EXPECT_EQ(view->getSubject(), u"Contrat d'\u00e9t\u00e9");
    EXPECT_EQ(view->getDocUid(), u"EMU1.8F3A0C11D2E4B7A9.00001");
    EXPECT_TRUE(editor("docUidText").isEnabled());
    EXPECT_EQ(label("warningLabel").getText(), "Missing participant");
    EXPECT_EQ(editor("infoText").getText(), "/tmp/a.kvx [saved]");

    // The accessors take what the user typed since.
    editor("referenceText").setText("typed ref", false);
    EXPECT_EQ(view->getReference(), u"typed ref");

    // Queued messages are flushed first, so a change posted by any setter would be counted before
    // the check.
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.changes, 0) << "a setter must not report an edit";
}

TEST_F(EnvelopeViewTest, DatesShowAndHideWithTheirLabels)
{
    view->setSealedDate(u"2026-12-13T10:00:00+01:00");
    EXPECT_TRUE(editor("createdOrSealedDate").isVisible());
    EXPECT_TRUE(label("createOrSealLabel").isVisible());
    EXPECT_EQ(label("createOrSealLabel").getText(), "Sealed:");
    EXPECT_EQ(editor("createdOrSealedDate").getText(), "2026-12-13T10:00:00+01:00");

    // An empty date hides both the field and its label.
    view->setSealedDate(u"");
    EXPECT_FALSE(editor("createdOrSealedDate").isVisible());
    EXPECT_FALSE(label("createOrSealLabel").isVisible());

    // Setting the created date switches the shared label from "Sealed:" back to "Created:".
    view->setCreatedDate(u"2026-01-02T03:04:05+00:00");
    EXPECT_TRUE(label("createOrSealLabel").isVisible());
    EXPECT_EQ(label("createOrSealLabel").getText(), "Created:");

    view->clearEnvelope();
    EXPECT_FALSE(label("registeredLabel").isVisible());
    view->setRegisteredDate(u"2026-12-14T08:00:00+01:00");
    EXPECT_TRUE(label("registeredLabel").isVisible());
    EXPECT_TRUE(editor("registeredDate").isEnabled());
    EXPECT_EQ(editor("registeredDate").getText(), "2026-12-14T08:00:00+01:00");
}

TEST_F(EnvelopeViewTest, ClearEnvelopeEmptiesEverythingButReadOnlyButtonsAndInfo)
{
    view->setReference(u"R");
    view->setSubject(u"S");
    view->setDocUid(u"UID");
    view->setRegisteredDate(u"2026-12-14T08:00:00+01:00");
    view->setWarning(u"W");
    view->setInfoText(u"info stays");
    view->setActionButtons({ "av_Open" }, { 1 }, {});
    view->addEmptyParticipantRow();
    view->addEmptyParticipantRow();
    // Starts a blinking sequence so the test can check that clearEnvelope stops it.
    view->setDocState(2, 7);
    view->setReadOnly(true);

    view->clearEnvelope();

    EXPECT_EQ(view->getReference(), u"");
    EXPECT_EQ(view->getSubject(), u"");
    EXPECT_EQ(view->getDocUid(), u"");
    EXPECT_FALSE(editor("docUidText").isEnabled());
    EXPECT_FALSE(editor("registeredDate").isEnabled());
    EXPECT_TRUE(editor("registeredDate").isEmpty());
    EXPECT_FALSE(label("registeredLabel").isVisible());
    EXPECT_TRUE(label("warningLabel").getText().isEmpty());
    EXPECT_EQ(label("createOrSealLabel").getText(), "Created:");
    // clearEnvelope refills the created date with the current time. It is compared only by its
    // length (25, like the ISO form above) and by its year.
    const auto created = editor("createdOrSealedDate").getText();
    EXPECT_EQ(created.length(), 25) << created;
    EXPECT_EQ(created.substring(0, 4), juce::String(juce::Time::getCurrentTime().getYear()));
    // Extra participant rows are removed down to one, so PT0 exists and PT1 does not.
    EXPECT_EQ(view->getNumParticipantRows(), 1);
    EXPECT_NE(findChild(*view, "PT0"), nullptr);
    EXPECT_EQ(findChild(*view, "PT1"), nullptr);
    EXPECT_EQ(docState().getImageIndex(), 3);
    EXPECT_EQ(docState().getRunningSequence(), nullptr) << "clearing stops the blinking";

    // clearEnvelope leaves the read-only flag, the info line and the renamed action buttons as
    // they were.
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(editor("infoText").getText(), "info stays");
    EXPECT_NE(findChild(*view, "av_Open"), nullptr);
}

TEST_F(EnvelopeViewTest, ActionButtonsTakeIdsStatesAndTooltips)
{
    struct Case
    {
        juce::StringArray ids;
        juce::Array<int> states;
        juce::StringArray tooltips;
        juce::StringArray names; // of buttons 1 to 3 afterwards
        juce::Array<int> shown;  // -1 hidden, 0 greyed, 1 enabled
        juce::StringArray tips;
    };
    // States map as follows: -1 hides a button, 0 greys it, 1 or 2 enable it. Tooltips are applied
    // by index, and a missing tooltip becomes empty. In the third case, three states with one id
    // rename only the first button, yet all three take states and tooltips. In the last case,
    // empty arrays hide all three and keep their default names.
    const Case cases[] = {
        { { "av_Open", "av_Exit" }, { 1, 0 }, {}, { "av_Open", "av_Exit", "SEAL" }, { 1, 0, -1 }, { "", "", "" } },
        { { "av_Open", "av_Exit", "av_Seal" },
          { -1, 2, 0 },
          { "open it", "leave" },
          { "av_Open", "av_Exit", "av_Seal" },
          { -1, 1, 0 },
          { "open it", "leave", "" } },
        // fewer ids than states: the remaining buttons keep their names
        { { "av_Sign" },
          { 1, 1, 1 },
          { "a", "b", "c" },
          { "av_Sign", "EXIT", "SEAL" },
          { 1, 1, 1 },
          { "a", "b", "c" } },
        { {}, {}, {}, { "OPEN", "EXIT", "SEAL" }, { -1, -1, -1 }, { "", "", "" } },
    };
    for (const auto& testCase : cases)
    {
        // A fresh view per case keeps earlier renames from carrying over. The buttons are captured
        // by their default names before renaming, because lookup by name fails afterwards.
        view = std::make_unique<EnvelopeView>(nullptr, nullptr);
        auto* first = findChild<juce::TextButton>(*view, "OPEN");
        auto* second = findChild<juce::TextButton>(*view, "EXIT");
        auto* third = findChild<juce::TextButton>(*view, "SEAL");
        // This stale tooltip shows that setActionButtons overwrites tooltips even when it is given
        // none.
        first->setTooltip("old");
        view->setActionButtons(testCase.ids, testCase.states, testCase.tooltips);
        juce::TextButton* buttons[] = { first, second, third };
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(testCase.names[k]);
            EXPECT_EQ(buttons[k]->getName(), testCase.names[k]);
            EXPECT_EQ(buttons[k]->isVisible(), testCase.shown[k] >= 0);
            if (testCase.shown[k] >= 0)
            {
                // Enabled state is checked only for visible buttons.
                EXPECT_EQ(buttons[k]->isEnabled(), testCase.shown[k] >= 1);
            }
            EXPECT_EQ(buttons[k]->getTooltip(), testCase.tips[k]);
        }
    }
}

TEST_F(EnvelopeViewTest, ActionIdsAreTranslatedIntoTheButtonTexts)
{
    // The mappings are installed only around setActionButtons. "Ouvrir" on the button afterwards
    // therefore shows that the text is translated when the ids are set. av_Exit has no mapping and
    // keeps its raw id.
    auto* translations = new juce::LocalisedStrings("language: Test\n\"av_Open\" = \"Ouvrir\"\n", false);
    juce::LocalisedStrings::setCurrentMappings(translations);
    view->setActionButtons({ "av_Open", "av_Exit" }, { 1, 1 }, {});
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    auto* open = findChild<juce::TextButton>(*view, "av_Open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getButtonText(), "Ouvrir");
    EXPECT_EQ(findChild<juce::TextButton>(*view, "av_Exit")->getButtonText(), "av_Exit");
}

TEST_F(EnvelopeViewTest, ClicksSendTheIdTheControllerLastGave)
{
    // Before any setActionButtons call, a click sends the default name OPEN. The test waits for it
    // so that it comes first in the recorded order.
    button("OPEN").triggerClick();
    guitest::pumpMessagesUntil([&] { return recorder.actions.size() == 1; }, 60000);
    view->setActionButtons({ "av_Open", "av_Exit", "av_Seal" }, { 1, 1, 1 }, {});
    button("av_Open").triggerClick();
    button("av_Seal").triggerClick();
    button("av_Exit").triggerClick();
    button("loadButton").triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.actions.size() == 5; }, 60000));
    juce::StringArray expected;
    // Each click is sent as the JSON produced by click(), carrying the button's current name, in
    // click order. The load button sends av_Load.
    for (auto* id : { "OPEN", "av_Open", "av_Seal", "av_Exit", "av_Load" })
        expected.add(click(id));
    EXPECT_EQ(recorder.actions, expected);
    // Clicks raise action messages only, never change messages.
    EXPECT_EQ(recorder.changes, 0);

    // The Save button is greyed: a user cannot send "av_Save".
    button("saveButton").triggerClick();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.actions.size(), 5);
    // A greyed action button sends nothing either.
    view->setActionButtons({ "av_Open" }, { 0 }, {});
    button("av_Open").triggerClick();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.actions.size(), 5);
}

TEST_F(EnvelopeViewTest, EditsReportChangesUnlessReadOnly)
{
    editor("referenceText").insertTextAtCaret("abc");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes > 0; }, 60000));
    const int afterReference = recorder.changes;
    auto* role = findChild<juce::MultiImageButton>(*view, "FB0");
    // The role button steps its image from 0 to 1 on a click and reports a change.
    role->triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes > afterReference; }, 60000));
    EXPECT_EQ(role->getImageIndex(), 1);

    view->setReadOnly(true);
    // The queue is flushed before the baseline is taken, so late messages from the earlier edits
    // are not mistaken for read-only edits.
    EXPECT_TRUE(guitest::deliverPostedMessages());
    const int beforeReadOnlyEdits = recorder.changes;
    EXPECT_TRUE(editor("referenceText").isReadOnly());
    EXPECT_TRUE(editor("subjectText").isReadOnly());
    EXPECT_TRUE(editor("PT0").isReadOnly());
    EXPECT_FALSE(findChild(*view, "BB0")->isVisible());
    EXPECT_FALSE(findChild(*view, "role0")->isEnabled());
    EXPECT_TRUE(role->isVisible());

    // While read-only, neither a notifying setText nor a role click raises a change, although the
    // role image still steps to 2.
    editor("subjectText").setText("changed while read-only", true);
    role->triggerClick();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(role->getImageIndex(), 2) << "the role button still steps";
    EXPECT_EQ(recorder.changes, beforeReadOnlyEdits);
    EXPECT_TRUE(recorder.actions.isEmpty());

    // Leaving read-only shows BB0 again and makes the participant editor writable.
    view->setReadOnly(false);
    EXPECT_TRUE(findChild(*view, "BB0")->isVisible());
    EXPECT_FALSE(editor("PT0").isReadOnly());
}

TEST_F(EnvelopeViewTest, StatePictureShowsStateOrBlinks)
{
    // With a negative blink value only the state's picture is shown. In these expectations the
    // image index is one below the state (5 to 4, 2 to 1, 3 to 2).
    view->setDocState(5, -1);
    EXPECT_EQ(docState().getImageIndex(), 4);
    EXPECT_EQ(docState().getTooltip(), "Original final document, distribution/contracting phase completed");

    // Blinks every half second between the blink picture and the state's own.
    view->setDocState(2, 7);
    EXPECT_EQ(docState().getImageIndex(), 4) << "nothing changes before the first tick";
    ASSERT_NE(docState().getRunningSequence(), nullptr);
    EXPECT_EQ(docState().getRunningSequence()->getTimerInterval(), 500);
    // Three ticks alternate between blink image 7 and state 2's own image 1, at the 500 ms
    // interval.
    EXPECT_EQ(testsupport::stepImageSequence(docState(), 3), (std::vector<int> { 7, 1, 7 }));
    EXPECT_EQ(docState().getTooltip(), "Original final document, distribution/contracting phase completed");

    view->setDocState(3, -1);
    EXPECT_EQ(docState().getImageIndex(), 2);
    EXPECT_EQ(docState().getRunningSequence(), nullptr);
    // A negative blink replaces the running sequence with a plain picture.
    EXPECT_EQ(docState().getImageIndex(), 2) << "a negative blink stops the sequence";
}

TEST_F(EnvelopeViewTest, ScreenshotOfAFilledEnvelope)
{
    look = std::make_unique<envelopetest::ProgramLook>();
    // The view is rebuilt after the look is installed so that its components take the program's
    // colours. The fixture's first view is destroyed here.
    view = std::make_unique<EnvelopeView>(nullptr, nullptr);
    envelopetest::ViewWindow window(*view);
    view->setActionButtons({ "av_Open", "av_Exit", "av_Seal" }, { 1, 1, 0 },
                           { "Open the document", "Leave", "Seal it" });
    view->setReference(u"REF-2026-001");
    view->setSubject(u"Supply contract");
    view->setCreatedDate(u"2026-12-13T16:00:00+01:00");
    view->setDocUid(u"EMU1.8F3A0C11D2E4B7A9.00001");
    view->setWarning(u"Not sealed yet");
    view->setInfoText(u"/home/user/contract.kvx");
    view->setDocState(1, -1);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    const auto shot = guitest::saveSnapshot(window.window, "envelope_view_filled");
    EXPECT_TRUE(shot.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid());
    // the frame in the Envelope tab colour, white inside
    const auto origin = window.window.getLocalPoint(view.get(), juce::Point<int>());
    EXPECT_EQ(image.getPixelAt(origin.x + 1, origin.y + 300).getARGB(), 0xffa69f83u);
    EXPECT_EQ(image.getPixelAt(origin.x + 6, origin.y + 300).getARGB(), 0xffffffffu);
}

} // namespace
