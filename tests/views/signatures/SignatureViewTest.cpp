// The Signatures/Incoming view: its components, the two list boxes as the
// controller shows and removes lists, the activity line, the action
// buttons and the messages they post, and setters called from a worker.

#include "views/signatures/SignatureView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/ImageSequenceSteps.h"
#include "tests/views/signatures/SignatureTestSupport.h"
#include "views/signatures/DocsListBoxModel.h"
#include "views/signatures/SignatureItem.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using signaturetest::findChild;

// Each test gets a fresh 800×600 view on its own controller. It also gets a signature list of two
// entries and an incoming list of one, all built from the shared parsed copy.
class SignatureViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = signaturetest::makeController();
        view = std::make_unique<SignatureView>(*controller);
        // The messages go to the recorder only: the controller would act on them.
        view->removeActionListener(controller.get());
        view->addActionListener(&recorder);
        view->setSize(800, 600);

        for (auto& entry : signaturetest::signatureEntries(*signaturetest::signedCopy()))
            signatureList.add(entry.release());
        incomingList.add(
            signaturetest::incomingEntry(u"0123456789ABCDEF.00001", *signaturetest::signedCopy()).release());
    }

    void TearDown() override
    {
        // The view goes first. Then the shared list models drop their lists, which are fixture
        // members and are destroyed after TearDown.
        view.reset();
        SignaturesListBoxModel::instance().setList(nullptr);
        DocsListBoxModel::instance().setList(nullptr);
    }

    // These helpers look children up by name on every call, because the view replaces its list
    // boxes and renames its buttons.
    juce::ListBox* listBox(const char* name) { return dynamic_cast<juce::ListBox*>(findChild(*view, name)); }
    juce::TextButton* button(const char* name) { return dynamic_cast<juce::TextButton*>(findChild(*view, name)); }
    juce::MultiImageButton* activity()
    {
        return dynamic_cast<juce::MultiImageButton*>(findChild(*view, "ActivityState"));
    }
    // Dereferenced without a check, so the activity label must exist.
    juce::String activityText() { return dynamic_cast<juce::Label*>(findChild(*view, "activityLabel"))->getText(); }

    juce::StringArray clicksAfter(const std::function<void()>& action)
    {
        // Action messages arrive asynchronously. The recorder is cleared, the test waits for the
        // first message, then any further messages are delivered too. Comparing with a one-element
        // array therefore also checks that exactly one message was posted.
        recorder.messages.clear();
        action();
        guitest::pumpMessagesUntil([this] { return !recorder.messages.isEmpty(); }, 60000);
        EXPECT_TRUE(guitest::deliverPostedMessages());
        return recorder.messages;
    }

    std::unique_ptr<AppController> controller;
    std::unique_ptr<SignatureView> view;
    signaturetest::ActionRecorder recorder;
    SignatureList signatureList;
    IncomingDocumentList incomingList;
};

TEST_F(SignatureViewTest, ConstructionRegistersWithTheControllerAndLaysOutItsComponents)
{
    // Construction alone registers the view with the controller.
    EXPECT_EQ(controller->views.signatureView, view.get());
    EXPECT_EQ(view->getSelectedDocUid(), "");

    struct Expected
    {
        const char* name;
        juce::Rectangle<int> bounds;
        bool visible;
    };
    // Expected bounds at 800×600. The action buttons step by 140, a width of 132 plus a gap of 8:
    // 8, 148, 288. The hidden refresh button lies inside the chip's area: 704–784 within 692–792.
    for (const Expected& e :
         { Expected { "infoText", { 8, 40, 684, 24 }, true }, Expected { "ACCEPT", { 8, 8, 132, 24 }, true },
           Expected { "REFUSE", { 148, 8, 132, 24 }, true }, Expected { "SKIP", { 288, 8, 132, 24 }, true },
           Expected { "activityLabel", { 16, 172, 768, 44 }, true },
           Expected { "infoChip", { 692, 40, 100, 24 }, true },
           Expected { "refreshButton", { 704, 40, 80, 24 }, false },
           Expected { "ActivityState", { 355, 100, 90, 64 }, false } })
    {
        auto* child = findChild(*view, e.name);
        ASSERT_NE(child, nullptr) << e.name;
        EXPECT_EQ(child->getBounds(), e.bounds) << e.name;
        EXPECT_EQ(child->isVisible(), e.visible) << e.name;
    }
    EXPECT_EQ(button("ACCEPT")->getButtonText(), "Accept");
    EXPECT_EQ(button("SKIP")->getButtonText(), "Ignore");
    EXPECT_EQ(button("refreshButton")->getTooltip(), "Query again");
    EXPECT_EQ(signaturetest::editorText(*view, "infoText"), "-- summary status, last update... --");
    EXPECT_EQ(activityText(), "... checking Card Reader and Card ...");
    EXPECT_EQ(activity()->getNumImages(), 3);
    EXPECT_FALSE(activity()->isEnabled());

    // The frame: the tab colour around a white field.
    const auto image = signaturetest::render(*view);
    // A pixel at x = 1 is in the frame and one at x = 100 is in the field, both at mid-height.
    EXPECT_EQ(image.getPixelAt(1, 300), juce::Colour(0xffdbdcf2));
    EXPECT_EQ(image.getPixelAt(100, 300), juce::Colours::white);
}

TEST_F(SignatureViewTest, IncomingListComesAndGoesWithItsEntriesAndClearsTheSelection)
{
    // The loop checks a null list and an empty heap-allocated one, which is deleted at the end of
    // its pass. Signatures are shown first to prove that an empty incoming list removes them too
    // and brings back the refresh button.
    for (IncomingDocumentList* none : { static_cast<IncomingDocumentList*>(nullptr), new IncomingDocumentList() })
    {
        view->showSignatures(&signatureList);
        view->selectedDocUid = "stale";
        view->showIncomingDocs(none);
        EXPECT_EQ(listBox("incomingDocs"), nullptr);
        EXPECT_EQ(listBox("signatures"), nullptr);
        EXPECT_TRUE(button("refreshButton")->isVisible());
        EXPECT_EQ(view->getSelectedDocUid(), "");
        delete none;
    }

    view->selectedDocUid = "stale";
    view->showIncomingDocs(&incomingList);
    auto* incoming = listBox("incomingDocs");
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(view->getSelectedDocUid(), "");
    // At 800×600 the list is inset 8 on each side and starts at y = 120: 800 − 16 = 784, 600 − 128
    // = 472.
    EXPECT_EQ(incoming->getBounds(), juce::Rectangle<int>(8, 120, 784, 472));
    EXPECT_EQ(incoming->getRowHeight(), 220);
    EXPECT_EQ(incoming->getModel(), &DocsListBoxModel::instance());
    EXPECT_EQ(DocsListBoxModel::instance().getOwner(), view.get());

    view->setSize(640, 500);
    // The list follows a resize by the same rule: 640 − 16 = 624, 500 − 128 = 372. The buttons
    // keep their place.
    EXPECT_EQ(incoming->getBounds(), juce::Rectangle<int>(8, 120, 624, 372));
    EXPECT_EQ(findChild(*view, "ACCEPT")->getBounds(), juce::Rectangle<int>(8, 8, 132, 24));
}

TEST_F(SignatureViewTest, SignaturesOverAShownIncomingListReplaceItAndRefreshOnlyOnce)
{
    // One list at a time: the signatures take the incoming list's place, never lie over it.
    view->showIncomingDocs(&incomingList);
    view->showSignatures(&signatureList);
    auto* signatures = listBox("signatures");
    EXPECT_EQ(listBox("incomingDocs"), nullptr);
    ASSERT_NE(signatures, nullptr);
    EXPECT_FALSE(button("refreshButton")->isVisible());
    EXPECT_EQ(signatures->getModel()->getNumRows(), 2);

    signatureList.removeLast();
    // Showing a shorter list keeps the same list box object and updates its row count. Counting
    // the children by name confirms that no second list box was added.
    view->showSignatures(&signatureList);
    EXPECT_EQ(listBox("signatures"), signatures);
    EXPECT_EQ(signatures->getModel()->getNumRows(), 1);
    int listBoxes = 0;
    for (auto* child : view->getChildren())
        listBoxes += child->getName() == "signatures" ? 1 : 0;
    EXPECT_EQ(listBoxes, 1);

    // A null signature list removes that box and shows no incoming list in its place.
    view->showSignatures(nullptr);
    EXPECT_EQ(listBox("signatures"), nullptr);
    EXPECT_EQ(listBox("incomingDocs"), nullptr);
}

TEST_F(SignatureViewTest, ShownSignatureRowsCarryTheirQrCode)
{
    juce::DocumentWindow window("Signatures", juce::Colours::white, 0);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(view.get(), false);
    window.setBounds(40, 40, 800, 600);
    // A shown window is needed because the list box only gives components for rows it has laid
    // out.
    window.setVisible(true);
    view->setInfoText("@12:00:00 - 2 signatures");
    view->showSignatures(&signatureList);
    EXPECT_TRUE(guitest::deliverPostedMessages());

    auto* signatures = listBox("signatures");
    ASSERT_NE(signatures, nullptr);
    for (int row = 0; row < 2; ++row)
    {
        auto* item = dynamic_cast<SignatureItem*>(signatures->getComponentForRowNumber(row));
        ASSERT_NE(item, nullptr) << row;
        EXPECT_EQ(item->getName(), "SigItem_" + juce::String(row));
        // Each row builds its QR image, at least 180 pixels wide.
        EXPECT_TRUE(item->qrImage.isValid());
        EXPECT_GE(item->qrImage.getWidth(), 180);
    }
    guitest::saveSnapshot(window, "signatures_view_signatures");
    // The view is detached before the local window is destroyed at the end of the test body.
    window.setContentNonOwned(nullptr, false);
}

TEST_F(SignatureViewTest, ActivityBlinksUntilSetAtRest)
{
    auto* picture = activity();
    // Setting a resting activity first makes the blinking start from the rest frame.
    view->setActivity("resting");
    view->setActivityBlinking("... connecting to server and fetching data ...");
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(activityText(), "... connecting to server and fetching data ...");

    // Starts at the rest frame, then alternates the two busy frames.
    EXPECT_EQ(picture->getImageIndex(), 2);
    // Three steps of the running sequence give frames 0, 1, 0.
    EXPECT_EQ(testsupport::stepImageSequence(*picture, 3), (std::vector<int> { 0, 1, 0 }));

    view->setActivity("There are no items to display");
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(picture->getImageIndex(), 2);
    // At rest, the picture is hidden, back on frame 2, with no sequence running.
    EXPECT_EQ(picture->getRunningSequence(), nullptr);
    EXPECT_EQ(activityText(), "There are no items to display");
}

TEST_F(SignatureViewTest, ActionButtonsTakeIdsStatesAndTooltips)
{
    // Ids rename the buttons in order, replacing "ACCEPT". A state of 1 means enabled, 0 shown but
    // disabled. A button with no state is hidden, and a button with no tooltip gets an empty one.
    view->setActionButtons({ "av_Accept", "av_Refuse" }, { 1, 0 }, { "first tip" });
    EXPECT_EQ(findChild(*view, "ACCEPT"), nullptr);
    auto* first = button("av_Accept");
    auto* second = button("av_Refuse");
    auto* third = button("SKIP");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->getButtonText(), "av_Accept");
    EXPECT_TRUE(first->isVisible() && first->isEnabled());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(third->isVisible());
    EXPECT_EQ(first->getTooltip(), "first tip");
    EXPECT_EQ(second->getTooltip(), "");

    // The same three button objects are renamed, not recreated, so the earlier pointers still
    // apply. State −1 hides a button, and 2 enables it like 1.
    view->setActionButtons({ "av_Create", "av_Load", "av_Ignore" }, { -1, 2, 1 }, { "a", "b", "c" });
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(third->isVisible() && third->isEnabled());
    EXPECT_EQ(third->getName(), "av_Ignore");
    EXPECT_EQ(third->getTooltip(), "c");

    // Fewer ids keep the names; no states hide every button; tooltips are cleared.
    view->setActionButtons({}, {}, {});
    EXPECT_EQ(third->getName(), "av_Ignore");
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(third->getTooltip(), "");
}

TEST_F(SignatureViewTest, ClicksPostTheButtonsCurrentNamesAndRefresh)
{
    // A click posts the button's current name in the form "{\"CLICK\": \"name\"}".
    EXPECT_EQ(clicksAfter([this] { button("REFUSE")->triggerClick(); }), juce::StringArray("{\"CLICK\": \"REFUSE\"}"));

    view->setActionButtons({ "av_Accept", "av_Refuse", "av_Ignore" }, { 1, 1, 1 }, {});
    EXPECT_EQ(clicksAfter([this] { button("av_Accept")->triggerClick(); }),
              juce::StringArray("{\"CLICK\": \"av_Accept\"}"));
    EXPECT_EQ(clicksAfter([this] { button("av_Ignore")->triggerClick(); }),
              juce::StringArray("{\"CLICK\": \"av_Ignore\"}"));

    // The refresh button is visible only without an incoming list. It posts av_Refresh, not its
    // own name.
    view->showIncomingDocs(nullptr);
    EXPECT_EQ(clicksAfter([this] { button("refreshButton")->triggerClick(); }),
              juce::StringArray("{\"CLICK\": \"av_Refresh\"}"));
}

// The accepted documents whose copy is not in the folder lie below the incoming list, apart from it and never
// over it; each row's button posts the ask about its own document; they go with the incoming list.
TEST_F(SignatureViewTest, AcceptedCopiesLieBelowTheIncomingListAndAskAboutTheirOwnDocument)
{
    view->showIncomingDocs(&incomingList);
    // The second record has an empty reference, title and sender, to exercise the label's fallback
    // to the uid.
    const AcceptedCopyList accepted { { "AAAAAAAAAAAAAAAA.00001", "AD-1", "Lease", "Alice", "Its copy was refused.",
                                        "" },
                                      { "BBBBBBBBBBBBBBBB.00002", "", "", "", "Its copy has not come yet.", "" } };
    // The first row's label joins the reference and the title with ", ".
    view->showAcceptedCopies(accepted);
    auto* panel = findChild(*view, "acceptedCopiesPanel");
    ASSERT_NE(panel, nullptr);
    auto* incoming = listBox("incomingDocs");
    ASSERT_NE(incoming, nullptr);
    EXPECT_FALSE(panel->getBounds().intersects(incoming->getBounds()));
    EXPECT_GE(panel->getY(), incoming->getBottom());
    EXPECT_TRUE(view->getLocalBounds().contains(panel->getBounds()));
    EXPECT_EQ(dynamic_cast<juce::Label*>(findChild(*panel, "acceptedName"))->getText(), "AD-1, Lease");

    auto* list = dynamic_cast<juce::ListBox*>(findChild(*panel, "acceptedCopies"));
    ASSERT_NE(list, nullptr);
    auto* second = list->getComponentForRowNumber(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dynamic_cast<juce::Label*>(findChild(*second, "acceptedName"))->getText(), "BBBBBBBBBBBBBBBB.00002")
        << "a document the record names by nothing is named by its uid";
    auto* ask = dynamic_cast<juce::TextButton*>(findChild(*second, "av_AskAgain"));
    ASSERT_NE(ask, nullptr);
    // The ask carries its own row's uid in parentheses and leaves the incoming selection
    // untouched.
    EXPECT_EQ(clicksAfter([ask] { ask->triggerClick(); }),
              juce::StringArray("{\"CLICK\": \"av_AskAgain(BBBBBBBBBBBBBBBB.00002)\"}"));
    EXPECT_TRUE(view->getSelectedDocUid().isEmpty()) << "no incoming document is chosen by it";

    view->showSignatures(&signatureList);
    EXPECT_EQ(findChild(*view, "acceptedCopiesPanel"), nullptr) << "one list at a time";
    // Only the final state is checked: after an empty list, no panel remains, whatever the call
    // before it left.
    view->showAcceptedCopies(accepted);
    view->showAcceptedCopies({});
    EXPECT_EQ(findChild(*view, "acceptedCopiesPanel"), nullptr);
}

// A status line too long for its place shows its start and loses its end, whatever the width; the whole line stays
// in the tooltip. A line that fits is shown whole, without a tooltip.
TEST_F(SignatureViewTest, ALongStatusLineKeepsItsStartAndLosesItsEnd)
{
    auto* editor = dynamic_cast<juce::TextEditor*>(findChild(*view, "infoText"));
    ASSERT_NE(editor, nullptr);
    const juce::String start = "@2026-01-02 03:04 - Document (REF-7, Lease of the north barn)";
    const juce::String whole = start + ": the portal carried out your refusal after you stopped waiting  |  " +
                               "connection OK. There are no new/incoming Documents, and more words after them";
    const auto fits = [editor]
    {
        // The text fits if its width is at most the editor's width, less its border and left
        // indent.
        return editor->getFont().getStringWidthFloat(editor->getText()) <=
               float(editor->getWidth() - editor->getBorder().getLeftAndRight() - editor->getLeftIndent());
    };
    for (const int width : { 1000, 800, 500 })
    {
        SCOPED_TRACE(width);
        view->setSize(width, 600);
        view->setInfoText(whole);
        const auto shown = editor->getText();
        // The test removes the last character, the end marker, and any trailing blank. What is
        // left must be a start of the whole line.
        EXPECT_TRUE(whole.startsWith(shown.dropLastCharacters(1).trimEnd())) << shown;
        // At 800 and wider the whole of start fits. At 500 only its first 30 characters are
        // required.
        EXPECT_TRUE(shown.startsWith(width >= 800 ? start : start.substring(0, 30))) << shown;
        EXPECT_TRUE(shown.endsWith(juce::String::fromUTF8("\xE2\x80\xA6"))) << shown;
        EXPECT_TRUE(fits()) << shown;
        EXPECT_EQ(editor->getTooltip(), whole);
        // Caret 0 keeps the field scrolled to the line's start.
        EXPECT_EQ(editor->getCaretPosition(), 0);
    }
    // Made wider, the view shows more of the same line.
    view->setSize(500, 600);
    const auto narrow = editor->getText().length();
    view->setSize(1000, 600);
    // The view cuts again from the whole line kept for the tooltip, so widening shows more text
    // than the narrow cut.
    EXPECT_GT(editor->getText().length(), narrow);
    EXPECT_TRUE(fits());

    view->setInfoText("@12:00:00 - 2 signatures");
    // A line that fits is shown as given, and the tooltip left by the long line is cleared.
    EXPECT_EQ(editor->getText(), "@12:00:00 - 2 signatures");
    EXPECT_EQ(editor->getTooltip(), "");
}

} // namespace
