// The Document view on a real window: dispatch of content to the three
// renderings, PDF pages made by code and turned by buttons, page list, keys
// and wheel, the action buttons and their messages, and the placeholder.

#include "views/document/KvDocView.h"
#include "app/pdf/PdfDocument.h"
#include "tests/gui/SettledSize.h"
#include "tests/views/document/DocumentTestSupport.h"
#include "views/document/FileRendering.h"
#include "views/document/PdfRendering.h"
#include "views/document/TextRendering.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// No scratch folder here: content not loaded from a file is named after the process's own working
// directory.
class KvDocViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow>("document", juce::Colours::white, 0);
        window->setUsingNativeTitleBar(false);
        view = new KvDocView(nullptr);
        // The counting look and feel lets the tests count the alert sounds played for bad page
        // entries.
        view->setLookAndFeel(&lookAndFeel);
        // The recorder sees every action message the view sends.
        view->addActionListener(&recorder);
        window->setContentOwned(view, true);
        window->setVisible(true);
        // Messages posted while the window first shows are delivered before the test begins.
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    void TearDown() override
    {
        EXPECT_TRUE(guitest::deliverPostedMessages());
        // Listener and look and feel are detached while the view still exists; the window reset
        // that follows deletes the view.
        view->removeActionListener(&recorder);
        view->setLookAndFeel(nullptr);
        window.reset();
    }

    // Throws instead of returning null; googletest reports an exception escaping a test as a
    // failure, so a missing child ends the test rather than crashing.
    template <typename ComponentType> ComponentType& child(const char* name)
    {
        auto* found = doctest::findChild<ComponentType>(*view, name);
        if (found == nullptr)
            throw std::runtime_error(std::string("no child ") + name);
        return *found;
    }

    // True only when all four page controls are visible, false as soon as any one is hidden.
    bool pageControlsVisible()
    {
        return child<juce::Button>("first_pg").isVisible() && child<juce::ComboBox>("pageCombo").isVisible() &&
               child<juce::Button>("last_pg").isVisible() && child<juce::Label>("page_nb_label").isVisible();
    }

    juce::String shownText()
    {
        auto* rendering = dynamic_cast<TextRendering*>(child<juce::Viewport>("main_viewport").getViewedComponent());
        return rendering != nullptr ? rendering->getText() : juce::String("<not text>");
    }

    // An event at (10, 10) on and from the target, with zero pressure, no clicks and no drag, its
    // down position and time equal to its own.
    juce::MouseEvent wheelEventOn(juce::Component& target)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &target, &target, now, { 10.0f, 10.0f }, now, 0, false);
    }

    // Calls the handler directly, so no real wheel or peer is involved; every detail but deltaY
    // stays zero.
    void wheel(PdfRendering& rendering, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        rendering.mouseWheelMove(wheelEventOn(rendering), details);
    }

    doctest::BeepCountingLookAndFeel lookAndFeel;
    doctest::ActionRecorder recorder;
    std::unique_ptr<juce::DocumentWindow> window;
    KvDocView* view = nullptr;
};

TEST_F(KvDocViewTest, StartsWithThePlaceholder)
{
    EXPECT_EQ(view->getName(), "KvDocView");
    EXPECT_EQ(view->getWidth(), 800);
    for (const char* name : { "titleChip", "page_nb_label" })
        EXPECT_NE(doctest::findChild<juce::Label>(*view, name), nullptr) << name;
    for (const char* name : { "SAVE", "CANCEL", "SAVEAS", "first_pg", "last_pg", "importButton", "exportButton" })
        EXPECT_NE(doctest::findChild<juce::Button>(*view, name), nullptr) << name;
    EXPECT_EQ(child<juce::TextEditor>("doc_title").getText(), "-- no document --");
    // Export starts disabled while import is enabled; page controls stay hidden until a PDF is
    // shown.
    EXPECT_FALSE(child<juce::Button>("exportButton").isEnabled());
    EXPECT_TRUE(child<juce::Button>("importButton").isEnabled());
    EXPECT_FALSE(pageControlsVisible());
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_FALSE(view->hasPdfContent());
    EXPECT_FALSE(view->hasTextContent());
    EXPECT_TRUE(view->getContentBytes().empty());
    // startsWith because the placeholder text goes on after this line.
    EXPECT_TRUE(shownText().startsWith("-- NO DOCUMENT --"));
    EXPECT_EQ(child<juce::Viewport>("main_viewport").getBounds(), juce::Rectangle<int>(8, 72, 800 - 17, 600 - 83));
    guitest::saveSnapshot(*window, "document_view_placeholder");
}

TEST_F(KvDocViewTest, ContentIsDispatchedByItsBytes)
{
    const std::string invalid = "Error! document has invalid syntax, neither PDF, neither plain unformatted text!!!";
    // Empty content shows its own error with export off; a control byte or a form feed makes the
    // text invalid, while tab, CR, LF and two-byte letters pass; "%PDF" without its dash is plain
    // text.
    const struct
    {
        std::string content;
        bool text;
        std::string shown;
        bool exportEnabled;
    } cases[] = {
        { "", true, "Error! document is empty!!!", false },
        { "%PDF", true, "%PDF", true },
        { std::string("abc\x01", 4), true, invalid, false },
        { std::string("page\x0c"
                      "break"),
          true, invalid, false },
        { "tab\there\r\nline\n\xc3\xa9t\xc3\xa9", true, "tab\there\r\nline\n\xc3\xa9t\xc3\xa9", true },
    };
    for (const auto& entry : cases)
    {
        // Each case first makes the view editable, so the check below shows that showContent sets
        // it read-only again.
        view->setReadOnly(false);
        view->showContent(entry.content);
        EXPECT_TRUE(view->hasTextContent()) << entry.content;
        EXPECT_FALSE(view->hasPdfContent());
        EXPECT_EQ(shownText(), juce::String::fromUTF8(entry.shown.c_str())) << entry.content;
        EXPECT_EQ(child<juce::Button>("exportButton").isEnabled(), entry.exportEnabled) << entry.content;
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_FALSE(pageControlsVisible());
    }
    // The content bytes are those of the last case shown.
    EXPECT_EQ(view->getContentBytes(), "tab\there\r\nline\n\xc3\xa9t\xc3\xa9");
}

TEST_F(KvDocViewTest, PdfContentIsShownPageByPage)
{
    const auto pdf = doctest::makePdf(3);
    // At 800 x 800 the whole page fits in the view, as the next test checks.
    ASSERT_TRUE(guitest::resizeSettled(*view, 800, 800));
    view->showContent(pdf);
    ASSERT_TRUE(view->hasPdfContent());
    auto* rendering = view->getPdfRendering();
    ASSERT_NE(rendering, nullptr);
    EXPECT_EQ(rendering->getName(), "PdfRendering");
    EXPECT_EQ(rendering->getNumPages(), 3);
    // Pages are numbered from 1 and the first is shown first.
    EXPECT_EQ(rendering->getCurrentPage(), 1);
    EXPECT_TRUE(pageControlsVisible());
    EXPECT_TRUE(child<juce::Button>("exportButton").isEnabled());
    EXPECT_EQ(child<juce::ComboBox>("pageCombo").getNumItems(), 3);
    EXPECT_EQ(view->getContentBytes(), pdf);
    // With no file behind the content, the source name is the working directory itself.
    EXPECT_EQ(view->getSourceFileName(), juce::File::getCurrentWorkingDirectory().getFullPathName());

    // The page is painted: the rendering grows to the page plus its margins.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getDocument()->getImageWidth() > 0; }, 60000));
    // The image width stays 0 until the page has been rendered while messages are pumped; only
    // then is the current page rendered here for checking.
    const auto pageImage = rendering->getDocument()->renderCurrentPage();
    EXPECT_GE(rendering->getHeight(), pageImage.getHeight() + 4);
    // The point lies in the upper part of the page, where makePdf fills a band whose colour is
    // mostly blue, so its blue part shows the page was really drawn.
    EXPECT_EQ(pageImage.getPixelAt(pageImage.getWidth() / 2, pageImage.getHeight() / 8 + 20).getBlue() > 150, true);
    guitest::saveSnapshot(*window, "document_view_pdf_page1");

    // The click turns the page through posted messages, so both the page and the combo's selection
    // are waited for.
    child<juce::Button>("last_pg").triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getCurrentPage() == 3; }, 60000));
    ASSERT_TRUE(
        guitest::pumpMessagesUntil([&] { return child<juce::ComboBox>("pageCombo").getSelectedId() == 3; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    guitest::saveSnapshot(*window, "document_view_pdf_page3");
    child<juce::Button>("first_pg").triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getCurrentPage() == 1; }, 60000));

    auto& combo = child<juce::ComboBox>("pageCombo");
    // Synchronous notification, so the page has turned by the next line and no beep is played for
    // a valid number.
    combo.setText("2", juce::sendNotificationSync);
    EXPECT_EQ(rendering->getCurrentPage(), 2);
    EXPECT_EQ(lookAndFeel.beeps, 0);
    // A trailing letter, zero, a page past the last of 3 and an empty entry each beep once and
    // leave page 2 shown.
    for (const char* typed : { "3a", "0", "4", "" })
    {
        const int beepsBefore = lookAndFeel.beeps;
        combo.setText(typed, juce::sendNotificationSync);
        EXPECT_EQ(lookAndFeel.beeps, beepsBefore + 1) << typed;
        EXPECT_EQ(rendering->getCurrentPage(), 2) << typed;
    }
    // Turning pages by buttons or the combo sends no action message.
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST_F(KvDocViewTest, KeysAndWheelTurnPagesAtThePageEnds)
{
    ASSERT_TRUE(guitest::resizeSettled(*view, 800, 800));
    view->showContent(doctest::makePdf(2));
    auto* rendering = view->getPdfRendering();
    ASSERT_NE(rendering, nullptr);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getDocument()->getImageWidth() > 0; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    auto& viewport = child<juce::Viewport>("main_viewport");
    // Precondition for the key checks: the page with its margins must be shorter than the view.
    ASSERT_LT(rendering->getDocument()->getImageHeight() + 4, viewport.getViewHeight())
        << "the page must be shorter than the view";

    // A page shorter than the view: bottom and top are in view.
    EXPECT_TRUE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(rendering->getCurrentPage(), 2);
    // On the last page PageDown returns false; the same holds for PageUp on the first page and for
    // a key the rendering does not handle.
    EXPECT_FALSE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_TRUE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_EQ(rendering->getCurrentPage(), 1);
    EXPECT_FALSE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_FALSE(rendering->keyPressed(juce::KeyPress('a', 0, 'a')));

    wheel(*rendering, 0.0f); // the skipped event after the last key turn
    wheel(*rendering, 0.0f); // the first event records where the view stands
    // After the position is recorded, a single -0.5 step leaves page 1 and the second one turns.
    wheel(*rendering, -0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 1) << "one step does not turn";
    wheel(*rendering, -0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 2) << "two steps down turn";
    // After the turn, the first 0.5 is ignored, the second is one step, and the third turns back
    // to page 1.
    wheel(*rendering, 0.5f);
    wheel(*rendering, 0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 2) << "the first event after a turn is ignored";
    wheel(*rendering, 0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 1);
    // The same going down: ignored, one step, turn to page 2.
    wheel(*rendering, -0.5f);
    wheel(*rendering, -0.5f);
    wheel(*rendering, -0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 2);
    // Five more steps down on the last page.
    for (int step = 0; step < 5; ++step)
        wheel(*rendering, -0.5f);
    EXPECT_EQ(rendering->getCurrentPage(), 2) << "the last page never turns further";
}

TEST_F(KvDocViewTest, PageDownTurnsOnlyWithThePageBottomInView)
{
    ASSERT_TRUE(guitest::resizeSettled(*view, 800, 400));
    view->showContent(doctest::makePdf(2));
    auto* rendering = view->getPdfRendering();
    ASSERT_NE(rendering, nullptr);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getDocument()->getImageWidth() > 0; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    auto& viewport = child<juce::Viewport>("main_viewport");
    // bottom is the largest view position, where the rendering's lower edge meets the view's.
    const int bottom = rendering->getHeight() - viewport.getViewHeight();
    ASSERT_GT(bottom, 10) << "the page must be taller than the view";

    // Three pixels above the bottom PageDown does nothing, two above it turns; with bottom 300,
    // position 297 keeps page 1 and 298 turns.
    viewport.setViewPosition(0, bottom - 3);
    EXPECT_FALSE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(rendering->getCurrentPage(), 1);
    viewport.setViewPosition(0, bottom - 2);
    EXPECT_TRUE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)));
    EXPECT_EQ(rendering->getCurrentPage(), 2);
    // The new page opens at its top.
    EXPECT_EQ(viewport.getViewPositionY(), 0);

    // Page Up from the top shows the bottom of the previous page.
    EXPECT_TRUE(rendering->keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey)));
    EXPECT_EQ(rendering->getCurrentPage(), 1);
    // Both pages come from makePdf with the same size, so the bottom of page 1 is the same
    // position computed above.
    EXPECT_EQ(viewport.getViewPositionY(), bottom);
}

TEST_F(KvDocViewTest, APageThatFitsTheWidthNeverBringsAHorizontalBar)
{
    // Shown first in a view shorter than the page.
    ASSERT_TRUE(guitest::resizeSettled(*view, 800, 400));
    view->showContent(doctest::makePdf(1));
    auto* rendering = view->getPdfRendering();
    ASSERT_NE(rendering, nullptr);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getDocument()->getImageWidth() > 0; }, 60000));
    // Page sizes here include the 4 pixels the first PDF test adds around the image.
    const int pageWidth = rendering->getDocument()->getImageWidth() + 4;
    const int pageHeight = rendering->getDocument()->getImageHeight() + 4;
    // The rendering grows to the page only after painting, so the test waits for it.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getHeight() >= pageHeight; }, 60000));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    auto& viewport = child<juce::Viewport>("main_viewport");
    ASSERT_GT(pageHeight, viewport.getHeight()) << "the page must be taller than the view";
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE(viewport.getHorizontalScrollBar().isVisible()) << "first shown";
    // The bar thickness sets the snug width below.
    const int bar = viewport.getScrollBarThickness();

    // Heights that make the vertical bar come and go, then widths around the page's.
    struct Size
    {
        int width, height;
        bool verticalBar, horizontalBar;
    };
    // 83 is what the placeholder bounds take off the view's height for the viewport, so tall gives
    // a viewport 200 pixels taller than the page and shortView one 100 pixels shorter.
    const int tall = pageHeight + 200 + 83;
    const int shortView = pageHeight - 100 + 83;
    // 17 is likewise what the placeholder bounds take off the width, so the viewport is exactly
    // page plus vertical bar; snug - 1 in the table brings the horizontal bar.
    const int snug = pageWidth + bar + 17; // the page fits beside the vertical bar, to the pixel
    // The walk adds and removes the vertical bar at full width, narrows to snug with and without
    // it, then to 300, where the horizontal bar appears whatever the height, and back.
    const Size sizes[] = {
        { 800, tall, false, false },         { 800, shortView, true, false },  { 800, tall, false, false },
        { 600, shortView, true, false },     { snug, shortView, true, false }, { snug, tall, false, false },
        { snug - 1, shortView, true, true }, { 300, tall, false, true },       { 300, shortView, true, true },
        { 800, shortView, true, false },     { 800, tall, false, false },
    };
    for (const auto& size : sizes)
    {
        const auto where = ::testing::Message() << size.width << " x " << size.height;
        ASSERT_TRUE(guitest::resizeSettled(*view, size.width, size.height)) << where;
        // Asks for painting at the new size, since painting is what resizes the rendering.
        rendering->repaint();
        // The page is painted again at the new size.
        EXPECT_TRUE(guitest::pumpMessagesUntil(
            [&] { return rendering->getWidth() >= pageWidth && rendering->getHeight() >= pageHeight; }, 60000))
            << where;
        EXPECT_TRUE(guitest::deliverPostedMessages());
        EXPECT_EQ(viewport.getVerticalScrollBar().isVisible(), size.verticalBar) << where;
        EXPECT_EQ(viewport.getHorizontalScrollBar().isVisible(), size.horizontalBar) << where;
        EXPECT_GE(rendering->getWidth(), pageWidth) << where;
        EXPECT_GE(rendering->getHeight(), pageHeight) << where;
        // The rendering is never narrower or shorter than the view, so a page smaller than the
        // view is surrounded by the rendering's background.
        EXPECT_GE(rendering->getWidth(), viewport.getViewWidth()) << where << ": the page's background fills the view";
        EXPECT_GE(rendering->getHeight(), viewport.getViewHeight()) << where;
    }
}

TEST_F(KvDocViewTest, DraggingDrawsASelectionOnlyDownAndRight)
{
    view->showContent(doctest::makePdf(1));
    auto* rendering = view->getPdfRendering();
    ASSERT_NE(rendering, nullptr);
    const auto now = juce::Time::getCurrentTime();
    // The event stands at to, with its button pressed at from, one click and marked as a drag.
    auto drag = [&](juce::Point<float> from, juce::Point<float> to)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), to, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                rendering, rendering, now, from, now, 1, true);
    };
    rendering->mouseDown(drag({ 10.5f, 20.0f }, { 10.5f, 20.0f }));
    rendering->mouseDrag(drag({ 10.5f, 20.0f }, { 50.0f, 70.4f }));
    // The corners are cut to whole pixels: 10.5 becomes 10 and 70.4 becomes 70, giving 40 x 50
    // from (10, 20).
    EXPECT_EQ(rendering->getSelection(), juce::Rectangle<float>(10.0f, 20.0f, 40.0f, 50.0f));
    rendering->mouseDrag(drag({ 10.5f, 20.0f }, { 2.0f, 5.0f }));
    // Dragging up and left of the start leaves a selection of negative width rather than flipping
    // it.
    EXPECT_LT(rendering->getSelection().getWidth(), 0.0f);
    rendering->mouseUp(drag({ 10.5f, 20.0f }, { 2.0f, 5.0f }));
    // Releasing after such a drag leaves an empty selection.
    EXPECT_EQ(rendering->getSelection().getWidth(), 0.0f);
    EXPECT_EQ(rendering->getSelection().getHeight(), 0.0f);
}

TEST_F(KvDocViewTest, UnreadablePdfContentFallsBackToThePlaceholder)
{
    // Local catcher, closing the alerts that showContent opens.
    doctest::AlertCatcher catcher;
    view->showContent("%PDF-1.4 this is not a PDF at all");
    catcher.settle();
    ASSERT_EQ(catcher.alerts.size(), 1u);
    EXPECT_EQ(catcher.alerts[0].title, "PDF Content Load Error");
    EXPECT_EQ(catcher.alerts[0].message, "PDF Document is corrupt or password-encrypted");
    EXPECT_EQ(catcher.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_FALSE(view->hasPdfContent());
    EXPECT_FALSE(view->hasTextContent());
    EXPECT_FALSE(child<juce::Button>("exportButton").isEnabled());
    // The view falls back to the placeholder with export disabled, rather than keeping the
    // unreadable bytes.
    EXPECT_TRUE(shownText().startsWith("-- NO DOCUMENT --"));

    // Five bytes, the header marker alone, are taken as a PDF that is too short, unlike the
    // four-byte "%PDF" shown as text earlier.
    view->showContent("%PDF-");
    catcher.settle();
    ASSERT_EQ(catcher.alerts.size(), 2u);
    EXPECT_EQ(catcher.alerts[1].message, "Invalid PDF document, too few bytes");
}

TEST_F(KvDocViewTest, FileContentThenPdfContentShowsPages)
{
    doctest::ScratchFolder scratch("file-then-pdf");
    // A full path, because this fixture's working directory is not the scratch folder.
    view->importFile(scratch.write("attachment.bin", std::string(100, '\x02')).getFullPathName());
    ASSERT_NE(view->getFileRendering(), nullptr);
    view->showContent(doctest::makePdf(2));
    // Showing PDF content drops the attachment rendering.
    EXPECT_EQ(view->getFileRendering(), nullptr);
    ASSERT_TRUE(view->hasPdfContent());
    EXPECT_EQ(view->getPdfRendering()->getNumPages(), 2);
}

TEST_F(KvDocViewTest, NamesOfTheContent)
{
    // true makes the text editable.
    view->showText("note", true);
    EXPECT_FALSE(view->isReadOnly());
    // Without a file, the content name is the name of the working directory.
    EXPECT_EQ(view->getContentName(), juce::File::getCurrentWorkingDirectory().getFileName());
    EXPECT_EQ(view->getContentBytes(), "note");

    // A relative title path is resolved against the working directory for the source, and the
    // content name is its last part.
    view->setTitlePath("sub/some.txt");
    EXPECT_EQ(view->getSourceFileName(),
              juce::File::getCurrentWorkingDirectory().getChildFile("sub/some.txt").getFullPathName());
    EXPECT_EQ(view->getContentName(), "some.txt");

    // newTextDocument empties both names and the bytes and makes the view read-only again.
    view->newTextDocument();
    EXPECT_EQ(view->getContentName(), "");
    EXPECT_EQ(view->getSourceFileName(), "");
    EXPECT_TRUE(view->getContentBytes().empty());
    EXPECT_TRUE(view->isReadOnly());
}

TEST_F(KvDocViewTest, NewTextDocumentAfterPdfKeepsPageControlsThatDoNothing)
{
    view->showContent(doctest::makePdf(2));
    ASSERT_TRUE(view->hasPdfContent());
    // Import is disabled first, so the check below shows that newTextDocument enables it again.
    view->setImportButtonState(false);
    view->newTextDocument();
    EXPECT_FALSE(view->hasPdfContent());
    // The page controls stay visible after leaving the PDF.
    EXPECT_TRUE(pageControlsVisible());
    EXPECT_TRUE(child<juce::Button>("importButton").isEnabled());
    EXPECT_FALSE(child<juce::Button>("exportButton").isEnabled());
    // With no PDF these clicks send no message and leave the placeholder shown.
    child<juce::Button>("last_pg").triggerClick();
    child<juce::Button>("first_pg").triggerClick();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(recorder.messages.isEmpty());
    EXPECT_TRUE(shownText().startsWith("-- NO DOCUMENT --"));
}

TEST_F(KvDocViewTest, ActionButtonsFollowTheControllerAndSendTheirIds)
{
    // Names, states and tooltips go to the buttons by position: 1 shows enabled, 0 shows disabled,
    // and the third, SAVEAS, given no state here, is hidden.
    view->setActionButtons({ "av_Sign", "av_Cancel" }, { 1, 0 }, {});
    auto* first = doctest::findChild<juce::TextButton>(*view, "av_Sign");
    auto* second = doctest::findChild<juce::TextButton>(*view, "av_Cancel");
    auto& third = child<juce::TextButton>("SAVEAS");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isVisible() && first->isEnabled());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(third.isVisible());
    EXPECT_EQ(first->getButtonText(), "av_Sign");
    EXPECT_EQ(first->getTooltip(), "");

    // An empty name list keeps the buttons' names; -1 hides, 1 and 2 both show enabled, and
    // tooltips apply by position.
    view->setActionButtons({}, { -1, 1, 2 }, { "one", "two", "three" });
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_TRUE(third.isVisible() && third.isEnabled());
    EXPECT_EQ(second->getTooltip(), "two");
    EXPECT_EQ(third.getName(), "SAVEAS");

    second->triggerClick();
    third.triggerClick();
    child<juce::Button>("importButton").triggerClick();
    // Export is disabled on the placeholder, so text is shown first to enable it before its click.
    view->showText("x", false);
    child<juce::Button>("exportButton").triggerClick();
    // Action messages arrive through the message loop, so the test pumps until all four are in.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.messages.size() == 4; }, 60000));
    // Each message names the button that was clicked; import and export send av_Import and
    // av_Export rather than their component names.
    EXPECT_EQ(recorder.messages[0], "{\"CLICK\": \"av_Cancel\"}");
    EXPECT_EQ(recorder.messages[1], "{\"CLICK\": \"SAVEAS\"}");
    EXPECT_EQ(recorder.messages[2], "{\"CLICK\": \"av_Import\"}");
    EXPECT_EQ(recorder.messages[3], "{\"CLICK\": \"av_Export\"}");
}

} // namespace
