// The text rendering on a real window: no change message for a text set by
// the program, change messages for typing while editable, none while
// read-only, and growth with a long text.

#include "views/document/TextRendering.h"
#include "tests/views/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Counts change callbacks from the rendering. JUCE delivers change messages asynchronously and
// merges pending ones, so the count shows whether any message arrived, not how many edits
// happened.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

class TextRenderingTest : public ::testing::Test
{
protected:
    // Builds a real window: the window owns the viewport, and the viewport owns the rendering. The
    // raw pointers below are therefore non-owning, and the single window.reset in TearDown
    // destroys all three.
    void SetUp() override
    {
        window = std::make_unique<juce::DocumentWindow>("text", juce::Colours::white, 0);
        window->setUsingNativeTitleBar(false);
        viewport = new juce::Viewport("main_viewport");
        viewport->setSize(500, 300);
        rendering = new TextRendering(nullptr);
        viewport->setViewedComponent(rendering, true);
        // Sizes the rendering to the viewport's visible area, which is why the short-text test can
        // compare heights for exact equality.
        rendering->setSize(viewport->getViewWidth(), viewport->getViewHeight());
        window->setContentOwned(viewport, true);
        window->setVisible(true);
        rendering->addChangeListener(&counter);
        // The editor is found by its component name. If it is missing, ASSERT_NE aborts SetUp and
        // gtest skips the test body.
        editor = doctest::findChild<juce::TextEditor>(*rendering, "textEditor");
        ASSERT_NE(editor, nullptr);
    }

    void TearDown() override
    {
        // Detaches the counter while the rendering still exists, before the window reset destroys
        // it.
        rendering->removeChangeListener(&counter);
        window.reset();
    }

    std::unique_ptr<juce::DocumentWindow> window;
    juce::Viewport* viewport = nullptr;
    TextRendering* rendering = nullptr;
    juce::TextEditor* editor = nullptr;
    ChangeCounter counter;
};

TEST_F(TextRenderingTest, StartsReadOnlyWithTheHelpText)
{
    EXPECT_TRUE(rendering->getText().startsWith("-- NO DOCUMENT --\r\n\r\n\r\nYou can:"));
    EXPECT_TRUE(rendering->getText().endsWith("because of its binary format"));
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_FALSE(editor->isCaretVisible());
    EXPECT_TRUE(editor->isMultiLine());
}

TEST_F(TextRenderingTest, ProgramTextSendsNothingButTypingDoes)
{
    // The second argument true leaves the text editable. deliverPostedMessages flushes the queue,
    // so any pending change message would already be counted before the zero check.
    rendering->setText("first line\nsecond line", true);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(rendering->getText(), "first line\nsecond line");
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_TRUE(editor->isCaretVisible());

    editor->moveCaretToEnd();
    // A simulated key press goes through the editor's own typing path. Its change message is
    // asynchronous, so the test pumps for up to 60000 ms.
    editor->keyPressed(juce::KeyPress('x', 0, 'x'));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return counter.changes > 0; }, 60000));
    EXPECT_TRUE(rendering->getText().endsWith("x"));
}

TEST_F(TextRenderingTest, ReadOnlyTextIgnoresTyping)
{
    // With false the text stays read-only, so the key press below neither edits it nor raises a
    // change message.
    rendering->setText("fixed", false);
    editor->moveCaretToEnd();
    editor->keyPressed(juce::KeyPress('x', 0, 'x'));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(rendering->getText(), "fixed");
    EXPECT_EQ(counter.changes, 0);
    EXPECT_FALSE(editor->isCaretVisible());
}

TEST_F(TextRenderingTest, LongTextGrowsPastTheViewportShortTextDoesNot)
{
    // The short text with an overlay keeps the rendering exactly at the viewport height.
    rendering->setText("short", false);
    rendering->setOverlay("overlay", "detail");
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(rendering->getHeight(), viewport->getViewHeight());

    juce::String many;
    for (int line = 0; line < 200; ++line)
        many << "line " << line << "\n";
    rendering->setText(many, false);
    // resized and repaint are called directly to push the new layout. The pump then waits until
    // the height exceeds the viewport, and it must be at least the editor's text height plus 2.
    rendering->resized();
    rendering->repaint();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return rendering->getHeight() > viewport->getViewHeight(); }, 60000));
    EXPECT_GE(rendering->getHeight(), editor->getTextHeight() + 2);
    guitest::saveSnapshot(*window, "document_text_rendering_long");
}

} // namespace
