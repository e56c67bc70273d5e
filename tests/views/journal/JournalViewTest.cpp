// The Journal view with a real controller, filled from real document copies
// made with the document model and read by the document parser.
#include "views/journal/JournalView.h"

#include "app/application/Translations.h"
#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "services/factory/ServiceFactory.h"
#include "services/parser/DocumentParser.h"
#include "tests/gui/GuiTestSupport.h"
#include "views/journal/FlexAddressee.h"

// The parser's document fixtures (real model, real ciphers), shared with the parser's tests.
#include "tests/services/support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using kvinterfaces::DocumentCopy;
using parsertest::alice;
using parsertest::bob;
using parsertest::carol;
using parsertest::dave;
using parsertest::DocumentBuilder;
using parsertest::Registration;

/** What the controller gives once every signature of the copy checked valid: its signed signatories. */
DocumentCopy::SignatoryList allChecked(const std::shared_ptr<DocumentCopy>& copy)
{
    // A signatory counts as signed when it is non-null and its signing date is set, so the list
    // keeps the order of getSignatories() and skips undated rows. The tests pass this list where
    // the controller would pass the signatures that checked valid.
    DocumentCopy::SignatoryList signers;
    for (const auto& signatory : copy->getSignatories())
        if (signatory != nullptr && !signatory->getDateSigned().isNull())
            signers.push_back(signatory);
    return signers;
}

// Keeps every action message in the order it arrives, so the refresh test can wait on the count
// and compare each message.
class MessageRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

/** The documents of the tests, made once: each needs RSA and AES work. */
struct Documents
{
    // A copy with one invited signatory and no addressees, used for the zero-addressee summary.
    std::string noAddressee;
    std::string sealed; // bob signed; dave addressee
    // The sealed copy wrapped in a portal registration that adds a status and two addressee
    // events: one opened and one refused.
    std::string registered;

    // Builds all three texts once. The inner block scopes the first builder so the second can
    // reuse the name. `registered` embeds `sealed`, so `sealed` must be assigned first.
    Documents()
    {
        {
            DocumentBuilder builder("PS-JOURNAL-NONE");
            builder.invite(bob(), u"Lessor");
            noAddressee = builder.text();
        }
        DocumentBuilder builder("PS-JOURNAL");
        builder.invite(bob(), u"Lessor");
        builder.invite(carol(), u"Witness");
        builder.addAddressee(dave());
        builder.addAddressee(carol(), 5);
        builder.addAddressee(u"someone@example.org");
        builder.sign(1, bob());
        builder.seal();
        sealed = builder.text();
        // The two events name the dave and carol addressees added above. Later tests expect them
        // in the Opened and Refused groups with these event times.
        registered = Registration()
                         .status(u"2-Registered", parsertest::dateAt(2026, 3, 4, 10, 0))
                         .addresseeEvent("9996", u"\"Dave Smith\"<8.0.0.0.4>", u"3-Opened", u"key",
                                         parsertest::dateAt(2026, 3, 5, 9, 30))
                         .addresseeEvent("9997", u"\"Carol Dupont\"<8.0.0.0.3>", u"1-Refused", u"no",
                                         parsertest::dateAt(2026, 3, 6, 11, 15))
                         .portalCopy(sealed);
    }
};

// One AppController is shared by the whole suite, and each test gets a fresh JournalView built
// against it.
class JournalViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Built with a real service factory before the first test. TearDownTestSuite releases it
        // after the last one.
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>());
    }
    static void TearDownTestSuite() { controller.reset(); }

    void SetUp() override
    {
        // Clearing the slot before construction lets a test show that the new view registered
        // itself.
        controller->views.journalView = nullptr;
        view = std::make_unique<JournalView>(*controller);
    }
    void TearDown() override
    {
        // The view goes first, then the slot is cleared, then queued messages are delivered, so
        // nothing this test posted reaches the next test's view. The EXPECT requires that delivery
        // to report success.
        view.reset();
        controller->views.journalView = nullptr;
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    static const Documents& documents()
    {
        // A function-local static: the documents are built on first use and shared by every later
        // test in the process.
        static const Documents made;
        return made;
    }

    static std::shared_ptr<DocumentCopy> parse(const std::string& text, const std::u16string& user = u"")
    {
        // A fresh parser per call. `user` is passed as the reading user's id.
        kvservice::DocumentParser parser;
        return parser.parseDocumentCopy(text, user);
    }

    // Returns the first direct child with this name, cast to T. It returns nullptr when no child
    // matches or when the first match is not a T. Children sharing a name beyond the first are
    // never reached, which is why the arrows are gathered separately.
    template <class T> T* child(const juce::String& name)
    {
        for (auto* component : view->getChildren())
            if (component->getName() == name)
                return dynamic_cast<T*>(component);
        return nullptr;
    }

    // Joins one group's entry texts with " | " so a whole group compares in one EXPECT. An empty
    // group yields an empty string.
    juce::String groupText(int group) { return groupTexts(group).joinIntoString(" | "); }

    // Entry texts of one group, in the order the view keeps them.
    juce::StringArray groupTexts(int group)
    {
        juce::StringArray texts;
        for (auto* entry : view->getGroupEntries(group))
            texts.add(entry->getText());
        return texts;
    }

    // `static inline` lets the suite-wide controller be defined inside the class.
    static inline std::unique_ptr<AppController> controller;
    std::unique_ptr<JournalView> view;
};

TEST_F(JournalViewTest, BuildsItsComponentsAndRegistersWithTheController)
{
    // SetUp left the slot null, so this equality can only come from the JournalView constructor
    // registering itself.
    EXPECT_EQ(controller->views.journalView, view.get());
    EXPECT_EQ(view->getWidth(), 600);
    EXPECT_EQ(view->getHeight(), 400);

    // g = 600 x 0.1902 = 114
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    // The five group boxes are each 114 wide and start 118 apart (8, 126, 244, 362, 480): one g
    // plus a 4-pixel gap.
    const Case cases[] = {
        { "journalText", { 8, 332, 584, 60 } },  { "infoText", { 8, 8, 484, 24 } },
        { "infoChip", { 492, 8, 100, 24 } },     { "refreshButton", { 504, 8, 80, 24 } },
        { "Refused", { 8, 68, 114, 256 } },      { "Addressed", { 126, 68, 114, 256 } },
        { "Accepted", { 244, 68, 114, 256 } },   { "Opened", { 362, 68, 114, 256 } },
        { "Contracted", { 480, 68, 114, 256 } }, { "docStateLabel", { 56, 40, 530, 24 } },
        { "DocState", { 16, 38, 32, 28 } },
    };
    for (const auto& testCase : cases)
    {
        auto* component = child<juce::Component>(testCase.name);
        // ASSERT stops the test at a missing child, so getBounds is never called on nullptr. The
        // streamed name tells which case failed.
        ASSERT_NE(component, nullptr) << testCase.name;
        EXPECT_EQ(component->getBounds(), testCase.bounds) << testCase.name;
    }

    // These are the placeholder texts shown before any copy is given to the view.
    EXPECT_EQ(child<juce::TextEditor>("journalText")->getText(), "JOURNAL:\n... events ...");
    EXPECT_EQ(child<juce::TextEditor>("infoText")->getText(), "-- no connection to server, last update... --");
    EXPECT_EQ(child<juce::GroupComponent>("Contracted")->getText(), "Signed");
    EXPECT_EQ(child<juce::Label>("docStateLabel")->getText(), "... DOCUMENT STATE ...");
    auto* refresh = child<juce::TextButton>("refreshButton");
    EXPECT_EQ(refresh->getButtonText(), "Refresh");
    EXPECT_EQ(refresh->getTooltip(), "Monitor document progress (on/off)");
    EXPECT_FALSE(refresh->getToggleState());
    auto* state = child<juce::MultiImageButton>("DocState");
    // Seven images, one for each picture state 1 to 7 used by setDocState further down.
    EXPECT_EQ(state->getNumImages(), 7);
    EXPECT_FALSE(state->isEnabled());

    // Four arrows, all with one name: the first at (g - 4, 62), then ((k + 1) g + 4k, 62).
    std::vector<juce::Rectangle<int>> arrows;
    // All four arrows carry the same name, so child() would find only the first one. Every match
    // is collected here in child order.
    for (auto* component : view->getChildren())
        if (component->getName() == "arrowRefused")
            arrows.push_back(component->getBounds());
    // From the formula above with g = 114: k = 0 gives 110, k = 1 gives 228 + 4 = 232, k = 2 gives
    // 342 + 8 = 350, k = 3 gives 456 + 12 = 468.
    const std::vector<juce::Rectangle<int>> expectedArrows {
        { 110, 62, 24, 24 }, { 232, 62, 24, 24 }, { 350, 62, 24, 24 }, { 468, 62, 24, 24 }
    };
    EXPECT_EQ(arrows, expectedArrows);
}

TEST_F(JournalViewTest, ShowsARegisteredCopyAsStateFlowJournalAndSummary)
{
    // Read as alice's user id. allChecked yields the one dated signatory row, bob's.
    const auto copy = parse(documents().registered, alice().userId());
    view->showProgress(copy, true, allChecked(copy));

    EXPECT_EQ(static_cast<int>(copy->getDocumentState()), 3);
    // The image index is the state minus one: document state 3 shows frame 2, just as picture
    // state 5 shows frame 4 below.
    EXPECT_EQ(child<juce::MultiImageButton>("DocState")->getImageIndex(), 2);
    // The label follows the current user's state, not the document state checked above.
    EXPECT_EQ(child<juce::Label>("docStateLabel")->getText(),
              JournalView::stateSentence(static_cast<int>(copy->getCurrentUserState())));
    // The journal is UTF-16, so it is reinterpreted as JUCE's UTF-16 character type for an exact
    // text comparison.
    EXPECT_EQ(child<juce::TextEditor>("journalText")->getText(),
              juce::String(juce::CharPointer_UTF16(
                  reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(copy->getJournal().c_str()))));
    // The second argument of showProgress sets the refresh toggle; passing false further down
    // clears it.
    EXPECT_TRUE(child<juce::TextButton>("refreshButton")->getToggleState());

    // Alice sent it and did not sign: opened group. Bob signed: signed group.
    // Carol refused (and, invited to sign, never signed); dave opened; the e-mail addressee waits.
    EXPECT_EQ(groupText(0), juce::StringArray({ "Carol Dupont @2026-03-06 11:15" }).joinIntoString(" | "));
    ASSERT_EQ(groupTexts(1).size(), 1);
    // Only the name and the "@" are checked for the pending addressee, since its time is not
    // pinned by the fixture.
    EXPECT_TRUE(groupTexts(1)[0].contains("someone@example.org @")) << groupTexts(1)[0];
    EXPECT_TRUE(groupTexts(2).isEmpty());
    EXPECT_EQ(groupText(3),
              juce::StringArray({ "Alice Sender ==sender", "Dave Smith @2026-03-05 09:30" }).joinIntoString(" | "));
    ASSERT_EQ(groupTexts(4).size(), 1);
    EXPECT_TRUE(groupTexts(4)[0].startsWith("Bob Martin @")) << groupTexts(4)[0];
    // Five entries: each person once, although carol is both invited and an addressee.
    EXPECT_EQ(view->getAddresseeEntries().size(), 5);

    // Only the three addressees are counted: the sender and the signatory are not. The view's own
    // spelling "adressees" is kept.
    EXPECT_EQ(child<juce::TextEditor>("infoText")->getText(),
              "Process:ONGOING, 3 adressees, of which Refused:1 Pending:1 Opened(final):1");

    // Showing the copy again replaces the flow rather than adding to it.
    view->showProgress(copy, false, allChecked(copy));
    // The count stays at 5, showing the old entries were dropped before the new ones were added.
    EXPECT_EQ(view->getAddresseeEntries().size(), 5);
    EXPECT_EQ(groupTexts(3).size(), 2);
    EXPECT_FALSE(child<juce::TextButton>("refreshButton")->getToggleState());

    // Laying out at a larger size checks that entries are repositioned on resize before the
    // containment checks.
    view->setSize(900, 600);
    guitest::saveSnapshot(*view, "journal_view_registered");
    // Entries lie inside their group's inner area.
    for (int group = 0; group < JournalView::groupCount; ++group)
        for (auto* entry : view->getGroupEntries(group))
        {
            // Indexed by group number, so names[group] is that group's box.
            const char* const names[] = { "Refused", "Addressed", "Accepted", "Opened", "Contracted" };
            const auto inner = child<juce::Component>(names[group])->getBounds();
            EXPECT_TRUE(inner.contains(entry->getBounds())) << entry->getText();
            EXPECT_GE(entry->getWidth(), 50);
        }
}

TEST_F(JournalViewTest, SenderAndSignatoriesAreListedOnceUnderTheirFirstPlace)
{
    // The sender is also an addressee, and a signatory who signed is also an addressee.
    DocumentBuilder builder("PS-JOURNAL-TWICE");
    builder.invite(bob(), u"Lessor");
    builder.addAddressee(alice());
    builder.addAddressee(bob());
    builder.sign(1, bob());
    builder.seal();
    // Both alice and bob appear twice in the document, yet each must produce one entry.
    const auto copy = parse(builder.text(), alice().userId());

    view->showProgress(copy, false, allChecked(copy));
    // Two entries: alice as sender and bob as a pending addressee.
    EXPECT_EQ(view->getAddresseeEntries().size(), 2);
    EXPECT_EQ(groupText(3), juce::StringArray({ "Alice Sender ==sender" }).joinIntoString(" | "));
    // Bob, pending as an addressee, is not listed again under "Signed".
    ASSERT_EQ(groupTexts(1).size(), 1);
    // Bob's first place is Addressed, so that is where he appears.
    EXPECT_TRUE(groupTexts(1)[0].startsWith("Bob Martin @"));
    EXPECT_TRUE(groupTexts(4).isEmpty());
}

TEST_F(JournalViewTest, TheSenderMovesToSignedOnceSheSigned)
{
    DocumentBuilder unsignedBuilder("PS-JOURNAL-SENDER");
    unsignedBuilder.invite(alice(), u"Lessor");
    unsignedBuilder.addAddressee(dave());
    unsignedBuilder.seal();
    const auto unsignedCopy = parse(unsignedBuilder.text(), alice().userId());
    DocumentBuilder signedBuilder("PS-JOURNAL-SENDER");
    signedBuilder.invite(alice(), u"Lessor");
    signedBuilder.addAddressee(dave());
    signedBuilder.sign(1, alice());
    signedBuilder.seal();
    // Same document id and contents as the unsigned copy; only alice's signature differs.
    const auto signedCopy = parse(signedBuilder.text(), alice().userId());

    view->showProgress(unsignedCopy, false, allChecked(unsignedCopy));
    EXPECT_EQ(groupText(3), juce::StringArray({ "Alice Sender ==sender" }).joinIntoString(" | "));
    view->showProgress(signedCopy, false, allChecked(signedCopy));
    // Showing the signed copy replaces the flow, so the sender leaves Opened and appears only
    // under Signed.
    EXPECT_TRUE(groupTexts(3).isEmpty());
    EXPECT_EQ(groupText(4), juce::StringArray({ "Alice Sender ==sender" }).joinIntoString(" | "));
}

// Signed is what the controller's check found: a dated row it did not give stays out of "Signed", and the flow
// follows the verdicts once they arrive.
TEST_F(JournalViewTest, OnlyTheSignersGivenAreShownAsHavingSigned)
{
    const auto copy = parse(documents().registered, alice().userId());
    ASSERT_EQ(allChecked(copy).size(), 1u) << "Bob's row is dated";
    // With no signers given, bob's dated row is ignored. Four entries remain because he is not
    // added as a signer.
    view->showProgress(copy, true, {});
    EXPECT_TRUE(groupTexts(4).isEmpty()) << groupText(4);
    EXPECT_EQ(view->getAddresseeEntries().size(), 4);

    // showSigners redraws Signed from the new list without a new copy, leaving the other groups as
    // they were.
    view->showSigners(allChecked(copy));
    ASSERT_EQ(groupTexts(4).size(), 1);
    EXPECT_TRUE(groupTexts(4)[0].startsWith("Bob Martin @")) << groupTexts(4)[0];
    // The rest of the flow is the copy's, as shown before.
    EXPECT_EQ(groupText(0), juce::StringArray({ "Carol Dupont @2026-03-06 11:15" }).joinIntoString(" | "));

    // An empty list takes bob out of Signed again.
    view->showSigners({});
    EXPECT_TRUE(groupTexts(4).isEmpty()) << groupText(4);

    // The sender who signed is "Signed" only with her signature given.
    DocumentBuilder builder("PS-JOURNAL-SENDER-CHECKED");
    builder.invite(alice(), u"Lessor");
    builder.addAddressee(dave());
    builder.sign(1, alice());
    builder.seal();
    const auto signedCopy = parse(builder.text(), alice().userId());
    view->showProgress(signedCopy, false, {});
    EXPECT_EQ(groupText(3), juce::StringArray({ "Alice Sender ==sender" }).joinIntoString(" | "));
    EXPECT_TRUE(groupTexts(4).isEmpty());
    view->showSigners(allChecked(signedCopy));
    EXPECT_TRUE(groupTexts(3).isEmpty());
    EXPECT_EQ(groupText(4), juce::StringArray({ "Alice Sender ==sender" }).joinIntoString(" | "));
}

// The flow's groups come from the portal's registry, "Signed" also from the checks: each entry says whose word
// it shows, and an addressee the registry calls contracted reads as the portal's word until a signature of that
// name checked valid.
TEST_F(JournalViewTest, EachEntrySaysWhoseWordItShows)
{
    DocumentBuilder builder("PS-JOURNAL-CONTRACTED");
    builder.invite(bob(), u"Lessor");
    builder.addAddressee(bob(), 5);
    builder.addAddressee(dave());
    builder.sign(1, bob());
    builder.seal();
    const auto copy = parse(Registration()
                                .status(u"2-Registered", parsertest::dateAt(2026, 3, 4, 10, 0))
                                .addresseeEvent("9995", u"\"Bob Martin\"<8.0.0.0.2>", u"4-Contracted", u"signed",
                                                parsertest::dateAt(2026, 3, 5, 9, 0))
                                .addresseeEvent("9996", u"\"Dave Smith\"<8.0.0.0.4>", u"3-Opened", u"key",
                                                parsertest::dateAt(2026, 3, 5, 9, 30))
                                .portalCopy(builder.text()),
                            alice().userId());
    // Returns the tooltip of the first entry in the group whose text starts with the name. If none
    // matches, it returns a marker naming the missing entry, so a failed EXPECT shows what was
    // absent.
    const auto tooltipOf = [this](int group, const juce::String& name)
    {
        for (auto* entry : view->getGroupEntries(group))
            if (entry->getText().startsWith(name))
                return entry->getTooltip();
        return juce::String("<no entry of " + name + ">");
    };

    view->showProgress(copy, true, {});
    // The registry calls bob contracted, but no signature was given, so the entry carries the
    // "==per portal" suffix.
    EXPECT_EQ(groupText(4), "Bob Martin @2026-03-05 09:00 ==per portal") << "the registry's word, named as such";
    EXPECT_TRUE(
        tooltipOf(4, "Bob Martin")
            .endsWith("\nSigned as the portal's registry records it: no signature of this name has checked valid"))
        << tooltipOf(4, "Bob Martin");
    EXPECT_EQ(tooltipOf(3, "Dave Smith"), "Dave Smith @2026-03-05 09:30\nAs the portal's registry records it");
    EXPECT_EQ(tooltipOf(3, "Alice Sender"), "Alice Sender ==sender") << "the document's own word, said as it is";

    // Once bob's checked signature arrives, the suffix and the registry tooltip go. Three entries
    // remain, with bob still listed once.
    view->showSigners(allChecked(copy));
    EXPECT_EQ(groupText(4), "Bob Martin @2026-03-05 09:00") << "a checked signature of that name";
    EXPECT_EQ(tooltipOf(4, "Bob Martin"), "Bob Martin @2026-03-05 09:00\nSigned: the signature checked valid");
    EXPECT_EQ(view->getAddresseeEntries().size(), 3) << "Bob once";
}

TEST_F(JournalViewTest, SummaryCountsAddresseesWithTheirOwnSpelling)
{
    {
        const auto copy = parse(documents().noAddressee, alice().userId());
        // With zero addressees the plural is used and "of which" ends the line with no counts
        // after it.
        EXPECT_EQ(JournalView::progressSummary(*copy), "Process:NOT STARTED, 0 adressees, of which");
    }
    {
        DocumentBuilder builder("PS-JOURNAL-ONE");
        builder.addAddressee(dave());
        const auto copy = parse(builder.text(), alice().userId());
        // With one addressee the singular is used, "of which" is dropped, and the count follows
        // the comma.
        EXPECT_EQ(JournalView::progressSummary(*copy), "Process:NOT STARTED, 1 adressee, Pending:1");
    }
}

// The pieces of the summary meet with one space between them, in English and in French, where the counts
// follow "dont" in lower case, separated by commas.
TEST_F(JournalViewTest, SummaryPiecesMeetWithOneSpaceInBothLanguages)
{
    DocumentBuilder builder("PS-JOURNAL-ONE");
    builder.addAddressee(dave());
    const auto one = parse(builder.text(), alice().userId());
    const auto registered = parse(documents().registered, alice().userId());
    struct Row
    {
        bool french;
        const kvinterfaces::DocumentCopy* copy;
        const char* summary;
    };
    const Row rows[] = {
        { false, one.get(), "Process:NOT STARTED, 1 adressee, Pending:1" },
        { true, one.get(), "Processus : NON COMMENC\xc3\x89, 1 destinataire, en attente : 1" },
        { false, registered.get(), "Process:ONGOING, 3 adressees, of which Refused:1 Pending:1 Opened(final):1" },
        { true, registered.get(),
          "Processus : EN COURS, 3 destinataires, dont refus\xc3\xa9s : 1, en attente : 1, ouverts (d\xc3\xa9"
          "finitifs) : 1" },
    };
    for (const auto& row : rows)
    {
        // JUCE takes ownership of the new mappings. Resetting them to nullptr right after the call
        // keeps later rows and tests untranslated.
        juce::LocalisedStrings::setCurrentMappings(
            row.french ? new juce::LocalisedStrings(juce::String::fromUTF8(translations::frenchText), false) : nullptr);
        const auto summary = JournalView::progressSummary(*row.copy);
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        EXPECT_EQ(summary, juce::String::fromUTF8(row.summary));
        // This checks that no two pieces of the summary meet with a doubled space.
        EXPECT_FALSE(summary.contains("  ")) << summary;
    }
}

TEST_F(JournalViewTest, FlowCodesAndSentencesFollowTheirTables)
{
    struct FlowCase
    {
        int status;
        int involvement;
        int code;
    };
    // Worked cases: status 3 maps to code 3 with involvement 4 but to 13 with involvement 5;
    // statuses 0 and 7 map to 11; statuses 5, 6 and 42 map to 1.
    const FlowCase flows[] = { { 1, 1, 0 },  { 2, 1, 12 }, { 3, 4, 3 }, { 3, 5, 13 }, { 4, 1, 4 },
                               { 0, 1, 11 }, { 7, 1, 11 }, { 5, 1, 1 }, { 6, 7, 1 },  { 42, 1, 1 } };
    for (const auto& flow : flows)
        EXPECT_EQ(JournalView::flowCodeOf(flow.status, flow.involvement), flow.code)
            << flow.status << "/" << flow.involvement;

    EXPECT_EQ(JournalView::stateSentence(1), "Document under preparation, editable envelope");
    EXPECT_EQ(JournalView::stateSentence(10), "Document under preparation, editable envelope, missing addressees");
    EXPECT_EQ(JournalView::stateSentence(12), "New incoming document to be opened");
    // Sentences exist for states 1 to 12; 0 and 13 fall outside and both read "unknown state".
    EXPECT_EQ(JournalView::stateSentence(0), "unknown state");
    EXPECT_EQ(JournalView::stateSentence(13), "unknown state");

    // A picture state outside 1 to 7 keeps the frame; the sentence still changes.
    view->setDocState(5, 5);
    EXPECT_EQ(child<juce::MultiImageButton>("DocState")->getImageIndex(), 4);
    // The picture state 9 is outside 1 to 7, so frame 4 stays. The sentence state 99 still
    // replaces the label text.
    view->setDocState(9, 99);
    EXPECT_EQ(child<juce::MultiImageButton>("DocState")->getImageIndex(), 4);
    EXPECT_EQ(child<juce::Label>("docStateLabel")->getText(), "unknown state");
}

TEST_F(JournalViewTest, RefreshToggleSendsOnThenOffAndFollowsTheController)
{
    MessageRecorder recorder;
    view->addActionListener(&recorder);
    auto* refresh = child<juce::TextButton>("refreshButton");

    // The click is delivered through the message loop, so each check pumps messages until the
    // condition holds or the 60000 limit runs out.
    refresh->triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.messages.size() == 1; }, 60000));
    EXPECT_EQ(recorder.messages[0], "{\"CLICK\": \"av_Refresh(on)\"}");
    EXPECT_TRUE(refresh->getToggleState());
    // The controller heard it too.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return controller->document.isMonitoring(); }, 60000));

    refresh->triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.messages.size() == 2; }, 60000));
    EXPECT_EQ(recorder.messages[1], "{\"CLICK\": \"av_Refresh(off)\"}");
    EXPECT_FALSE(refresh->getToggleState());
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return !controller->document.isMonitoring(); }, 60000));

    // Set by the controller without a message: the next click turns it off.
    view->setRefreshToggle(true);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.messages.size(), 2);
    refresh->triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.messages.size() == 3; }, 60000));
    // actionmessage::make builds the same JSON shape as the literals above.
    EXPECT_EQ(recorder.messages[2], actionmessage::make("CLICK", "av_Refresh(off)"));
    // The listener is removed before the recorder leaves scope.
    view->removeActionListener(&recorder);
}

TEST_F(JournalViewTest, EmptySenderAddsNoSenderEntry)
{
    // An empty sender with no signers or addressees produces no entries at all.
    view->rebuildAddressees(u"", {}, {});
    EXPECT_EQ(view->getAddresseeEntries().size(), 0);
    auto addressee = std::make_shared<kvinterfaces::Addressee>();
    addressee->setDisplayText(u"Zoe");
    // Status 2 puts the entry in group 2, Accepted. No date was set, so it shows the zero
    // timestamp.
    addressee->setStatus(2);
    view->rebuildAddressees(u"", {}, { addressee });
    EXPECT_EQ(groupText(2), juce::StringArray({ "Zoe @0000-00-00 00:00" }).joinIntoString(" | "));
}

} // namespace
