// The incoming list: its model over real and hand-made entries, the rows'
// texts and participants, hovering and selecting rows with the mouse
// through the window's own event path, and a cut id's tooltip under the
// real pointer.

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ShownTooltip.h"
#include "tests/views/signatures/SignatureTestSupport.h"
#include "views/signatures/DocItem.h"
#include "views/signatures/DocsListBoxModel.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using signaturetest::editorText;

// The exact fills the row tests expect: white when the row is idle, hoverColour while its hover
// flag is set, and selectedColour while its uid is the view's selectedDocUid. A change to the
// row's paint colours has to be made here too.
const juce::Colour white(0xffffffff);
const juce::Colour hoverColour(0xffdbdcf2);
const juce::Colour selectedColour(0xff999bba);

// Builds an entry without parsing a document, so every field is known in advance. Each call gives
// the same participants and date and differs only by uid, so rows are told apart only by their
// names.
std::unique_ptr<IncomingDocumentEntry> handMadeEntry(const std::u16string& uid)
{
    auto entry = std::make_unique<IncomingDocumentEntry>();
    entry->docUid = uid;
    entry->senderName = u"Alice Sender";
    entry->senderReference = u"REF-7";
    entry->title = u"Lease of flat 3";
    // Each date field gets a distinct value, so the formatted row date shows every field in its
    // place with its zero padding.
    entry->registeredDate.year = 2025;
    entry->registeredDate.month = 2;
    entry->registeredDate.day = 3;
    entry->registeredDate.hour = 4;
    entry->registeredDate.minute = 5;
    // Alice is also an addressee, Bob both an addressee and a signatory.
    entry->addresseeNames = { u"Alice Sender", u"Bob Signer", u"Dave Reader" };
    // Two addressees and one signatory also appear in the other list: five names in, four
    // distinct. The SharedNames test expects exactly those four.
    entry->signatoryNames = { u"Bob Signer", u"Carol Signer" };
    return entry;
}

// Each test gets a fresh controller and view, but the model is the process-wide DocsListBoxModel
// instance. SetUp points its owner at the new view, and TearDown takes its list away, because each
// list lives on a test's stack and is gone once that test returns.
class IncomingListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = signaturetest::makeController();
        view = std::make_unique<SignatureView>(*controller);
        model.setOwner(view.get());
    }

    void TearDown() override
    {
        // The window holds the view without owning it, so the window goes first and never refers
        // to a view that has been destroyed.
        window.reset();
        view.reset();
        model.setList(nullptr);
    }

    std::unique_ptr<DocItem> rowFor(int row, juce::Component* existing = nullptr)
    {
        // Called as the list box would call it, with the selection flag always false. The row's
        // selected fill follows the view's selectedDocUid instead. The returned component passes
        // to the caller. A caller that passes its own row in must release it first, because the
        // model may hand the same object back.
        auto* item = dynamic_cast<DocItem*>(model.refreshComponentForRow(row, false, existing));
        EXPECT_NE(item, nullptr);
        return std::unique_ptr<DocItem>(item);
    }

    static juce::Colour rowFill(DocItem& item)
    {
        // Samples one pixel at mid-width, 12 pixels above the bottom edge. For the 600×220 row
        // used below that is pixel (300, 208).
        return signaturetest::render(item).getPixelAt(item.getWidth() / 2, item.getHeight() - 12);
    }

    /** The view in a window on the display, showing the list. */
    void showInWindow(IncomingDocumentList& list)
    {
        // The view is set as non-owned content, so the fixture keeps ownership. Delivering posted
        // messages after showIncomingDocs lets the layout and the list box's row components come
        // into being before a test looks them up.
        window = std::make_unique<juce::DocumentWindow>("Incoming", juce::Colours::white, 0);
        window->setUsingNativeTitleBar(true);
        window->setContentNonOwned(view.get(), false);
        window->setBounds(40, 40, 700, 560);
        window->setVisible(true);
        view->showIncomingDocs(&list);
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    /** A mouse event as the display delivers it, at a point of the view. */
    void mouse(juce::Point<int> inView, bool pressed)
    {
        // Events enter through the peer, so hit-testing, enter and exit, and press and release run
        // as they do for real input. The view point is converted into the peer component's space
        // because the peer takes its positions there. A click is two calls: one with the left
        // button down, then one with no modifiers.
        auto* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto onPeer = peer->getComponent().getLocalPoint(view.get(), inView).toFloat();
        const auto modifiers =
            pressed ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, onPeer, modifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    DocItem* shownRow(int row)
    {
        // The list box is looked up by name on every call because the view creates and removes it
        // as lists are shown. The result is null when there is no list box, or when the list box
        // has no component for that row.
        auto* listBox = dynamic_cast<juce::ListBox*>(signaturetest::findChild(*view, "incomingDocs"));
        return listBox == nullptr ? nullptr : dynamic_cast<DocItem*>(listBox->getComponentForRowNumber(row));
    }

    // A reference to the shared instance, so every test and the view work on the same model.
    DocsListBoxModel& model = DocsListBoxModel::instance();
    std::unique_ptr<AppController> controller;
    std::unique_ptr<SignatureView> view;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(IncomingListTest, AnEmptyOrMissingListStillYieldsOneRowSayingSo)
{
    IncomingDocumentList empty;
    // The same checks run for a null list and for an empty list. Both give one placeholder row
    // named "0" with uid "0", an all-zero date and no parties.
    for (IncomingDocumentList* list : { static_cast<IncomingDocumentList*>(nullptr), &empty })
    {
        model.setList(list);
        EXPECT_EQ(model.getNumRows(), 1);
        auto item = rowFor(0);
        EXPECT_EQ(item->getName(), "0");
        EXPECT_EQ(editorText(*item, "subjectText"), "no new/incoming documents...");
        EXPECT_EQ(editorText(*item, "docUidText"), "0");
        EXPECT_EQ(editorText(*item, "referenceText"), "");
        EXPECT_EQ(editorText(*item, "registeredDate"), "0000-00-00 00:00");
        EXPECT_EQ(editorText(*item, "partiesText"), "");
    }
}

TEST_F(IncomingListTest, RowOfARealCopyShowsItsEnvelopeAndEveryParticipantOnce)
{
    // The copy is parsed once and shared, so the expected texts come from the same object the
    // entry was made from.
    const auto copy = signaturetest::signedCopy();
    IncomingDocumentList list;
    list.add(signaturetest::incomingEntry(u"0123456789ABCDEF.00001", *copy).release());
    model.setList(&list);
    EXPECT_EQ(model.getNumRows(), 1);

    auto item = rowFor(0);
    EXPECT_EQ(item->getName(), "0123456789ABCDEF.00001");
    EXPECT_EQ(editorText(*item, "docUidText"), "0123456789ABCDEF.00001");
    EXPECT_EQ(editorText(*item, "subjectText"), signaturetest::toJuce(copy->getTitle()));
    EXPECT_EQ(editorText(*item, "referenceText"), signaturetest::toJuce(copy->getSenderReference()));
    ASSERT_FALSE(copy->getRegisteredDate().isNull());
    EXPECT_EQ(editorText(*item, "registeredDate"), juce::String(copy->getRegisteredDate().formatShort()));

    juce::StringArray shown;
    shown.addLines(editorText(*item, "partiesText"));
    juce::StringArray expected;
    expected.add(signaturetest::toJuce(copy->getSenderNameOnDocument()));
    // The expected names are deduplicated with addIfNotAlreadyThere, and both sides are sorted, so
    // only the set of names is compared, not their order.
    for (const auto& addressee : copy->getAddressees())
        expected.addIfNotAlreadyThere(signaturetest::toJuce(addressee->getDisplayText()));
    for (const auto& signatory : copy->getSignatories())
        expected.addIfNotAlreadyThere(signaturetest::toJuce(signatory->getName()));
    shown.sort(false);
    expected.sort(false);
    EXPECT_EQ(shown, expected);
}

TEST_F(IncomingListTest, SharedNamesAreListedOnceAndRowsPastTheEndAreOutOfRange)
{
    IncomingDocumentList list;
    list.add(handMadeEntry(u"UID-A").release());
    list.add(handMadeEntry(u"UID-B").release());
    model.setList(&list);
    EXPECT_EQ(model.getNumRows(), 2);

    auto item = rowFor(1);
    EXPECT_EQ(item->getName(), "UID-B");
    EXPECT_EQ(editorText(*item, "registeredDate"), "2025-02-03 04:05");
    const auto parties = editorText(*item, "partiesText");
    // The names are joined by newlines with none after the last one, so the shown text gains no
    // empty last line.
    EXPECT_FALSE(parties.endsWith("\n"));
    juce::StringArray names;
    names.addLines(parties);
    names.sort(false);
    EXPECT_EQ(names.joinIntoString("|"), "Alice Sender|Bob Signer|Carol Signer|Dave Reader");

    // With two entries, row 2 is one past the end. The released row is handed back to check that a
    // reused component is refilled with the out-of-range placeholder.
    auto past = rowFor(2, item.release());
    EXPECT_EQ(past->getName(), "2");
    EXPECT_EQ(editorText(*past, "subjectText"), "... out of range ...");
    EXPECT_EQ(editorText(*past, "partiesText"), "");
}

TEST_F(IncomingListTest, RowFillFollowsSelectionThenHoverAndRefillingClearsHover)
{
    IncomingDocumentList list;
    list.add(handMadeEntry(u"UID-A").release());
    model.setList(&list);
    auto item = rowFor(0);
    item->setSize(600, 220);

    // Fill precedence: selection wins over hover. Clearing hover while the row is selected keeps
    // the selected fill.
    EXPECT_EQ(rowFill(*item), white);
    item->hover = true;
    EXPECT_EQ(rowFill(*item), hoverColour);
    view->selectedDocUid = "UID-A";
    EXPECT_EQ(rowFill(*item), selectedColour);
    item->hover = false;
    EXPECT_EQ(rowFill(*item), selectedColour);

    view->selectedDocUid.clear();
    item->hover = true;
    DocItem* reused = item.release();
    // Hover is set just before the row is refilled, to show that refreshComponentForRow resets it
    // even when the same component is reused.
    item = rowFor(0, reused);
    EXPECT_FALSE(item->hover);
    EXPECT_EQ(rowFill(*item), white);

    // Children take no clicks, so every press lands on the row itself.
    for (auto* child : item->getChildren())
    {
        // Both flags start true, so the test only passes if getInterceptsMouseClicks reports false
        // for each of them.
        bool self = true;
        bool children = true;
        child->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children) << child->getName();
    }
}

TEST_F(IncomingListTest, MouseOverAndPressOnShownRowsHighlightAndSelectByUid)
{
    IncomingDocumentList list;
    list.add(handMadeEntry(u"UID-A").release());
    list.add(handMadeEntry(u"UID-B").release());
    showInWindow(list);
    auto* first = shownRow(0);
    auto* second = shownRow(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The row's bounds are mapped into the view's coordinates, because mouse() takes points in the
    // view.
    const auto centreOf = [this](DocItem* row) { return view->getLocalArea(row, row->getLocalBounds()).getCentre(); };
    mouse(centreOf(first), false);
    EXPECT_TRUE(first->hover);
    EXPECT_EQ(rowFill(*first), hoverColour);

    // Moving straight from one row to the next must clear the first row's hover through the exit
    // event. Hover alone selects nothing.
    mouse(centreOf(second), false);
    EXPECT_FALSE(first->hover);
    EXPECT_TRUE(second->hover);
    EXPECT_EQ(view->getSelectedDocUid(), "");

    // A selection needs both the press and the release. The uid taken is the row's name.
    mouse(centreOf(second), true);
    mouse(centreOf(second), false);
    EXPECT_EQ(view->getSelectedDocUid(), "UID-B");
    EXPECT_EQ(rowFill(*second), selectedColour);
    guitest::saveSnapshot(*view, "signatures_incoming_selected");

    // A new listing clears the selection; the same component now stands for another document.
    list.clear();
    list.add(handMadeEntry(u"UID-C").release());
    list.add(handMadeEntry(u"UID-D").release());
    // Showing the same list object again after refilling it must still clear the selection, and it
    // rebinds the existing row components to the new entries.
    view->showIncomingDocs(&list);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(view->getSelectedDocUid(), "");
    auto* reused = shownRow(1);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->getName(), "UID-D");
    mouse(centreOf(reused), true);
    mouse(centreOf(reused), false);
    EXPECT_EQ(view->getSelectedDocUid(), "UID-D");
}

TEST_F(IncomingListTest, PressOnTheNoDocumentsRowSelectsZero)
{
    IncomingDocumentList list;
    list.add(handMadeEntry(u"UID-A").release());
    showInWindow(list);
    // The listing is still shown when the controller empties the list.
    list.clear();
    // The list changed under the model without showIncomingDocs being called, so the list box is
    // told to query its rows again. An empty list then reports its single placeholder row.
    dynamic_cast<juce::ListBox*>(signaturetest::findChild(*view, "incomingDocs"))->updateContent();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    auto* row = shownRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getName(), "0");
    const auto centre = view->getLocalArea(row, row->getLocalBounds()).getCentre();
    mouse(centre, true);
    mouse(centre, false);
    // The placeholder row is named "0", so pressing it selects "0" rather than an empty uid.
    EXPECT_EQ(view->getSelectedDocUid(), "0");
}

// An id longer than its field shows its start; resting the real pointer on it shows the whole id in the
// tooltip. An id that fits gives no tooltip.
TEST_F(IncomingListTest, AnIdLongerThanItsFieldIsToldWholeInTheTooltipUnderThePointer)
{
    const std::u16string longId = u"986B1E2811EC703E986B1E2811EC703E.00001";
    IncomingDocumentList list;
    list.add(handMadeEntry(longId).release());
    list.add(handMadeEntry(u"UID-B").release());
    // The tooltip watcher is created before the window is shown, so it is in place when the
    // pointer comes to rest.
    guitest::ShownTooltip tooltip;
    showInWindow(list);
    // The window is raised and activated first, because the tooltip is looked for under the real
    // pointer.
    ASSERT_TRUE(guitest::bringToFrontActive(*window));

    auto* cutRow = shownRow(0);
    auto* fittingRow = shownRow(1);
    ASSERT_NE(cutRow, nullptr);
    ASSERT_NE(fittingRow, nullptr);
    auto* cutField = dynamic_cast<juce::TextEditor*>(signaturetest::findChild(*cutRow, "docUidText"));
    auto* fittingField = dynamic_cast<juce::TextEditor*>(signaturetest::findChild(*fittingRow, "docUidText"));
    ASSERT_NE(cutField, nullptr);
    ASSERT_NE(fittingField, nullptr);
    // This is a precondition: the text must be wider than the field, or the check that follows
    // would prove nothing.
    ASSERT_GT(cutField->getTextWidth(), cutField->getWidth()) << "the id does not fit its field";
    // One pixel past the left indent, the character index is 0, so the field is scrolled to the
    // id's start.
    EXPECT_EQ(cutField->getTextIndexAt(cutField->getLeftIndent() + 1, cutField->getHeight() / 2), 0)
        << "the field shows the id's start";

    ASSERT_TRUE(guitest::ShownTooltip::pointAt(*cutField));
    // Waits, up to the given limit, for the tooltip actually drawn to equal the whole id.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return tooltip.drawn() == signaturetest::toJuce(longId); }, 60000))
        << "drawn: " << tooltip.drawn();

    // Because the fields take no clicks, the component under the pointer is the row itself, never
    // the field.
    const auto underPointer = [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); };
    ASSERT_TRUE(guitest::ShownTooltip::pointAt(*fittingField));
    // The test waits until the fitting row is under the pointer before reading its tooltip.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return underPointer() == fittingRow; }, 60000));
    EXPECT_EQ(fittingRow->getTooltip(), "");
    // Elsewhere on the long id's row, away from its fields, there is nothing to tell either.
    ASSERT_TRUE(guitest::xdotool({ "mousemove", juce::String(cutRow->getScreenX() + 30),
                                   juce::String(cutRow->getScreenBounds().getBottom() - 30) }));
    // The long id's row gives no tooltip here, so the row's tooltip depends on where the pointer
    // rests on it, not only on the id's length.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return underPointer() == cutRow; }, 60000));
    EXPECT_EQ(cutRow->getTooltip(), "");
}

} // namespace
