// The I-beam cursor made on a thread of its own at start is the one that text editors made later take.
#include "app/application/CursorStart.h"

#include <gtest/gtest.h>

namespace
{
TEST(EarlyTextCursor, EditorsMadeLaterShareTheCursorItMade)
{
    for (int round = 0; round < 3; ++round)
    {
        cursorstart::EarlyTextCursor early;
        const juce::MouseCursor& made = early.wait();
        EXPECT_TRUE(made == juce::MouseCursor::IBeamCursor);
        EXPECT_FALSE(made == juce::MouseCursor());
        juce::TextEditor editor;
        EXPECT_TRUE(editor.getMouseCursor() == made);
    }
}

TEST(EarlyTextCursor, GoesWithoutBeingWaitedFor)
{
    // The object may go before anyone waited, as when a start ends early: it waits for its thread.
    for (int round = 0; round < 3; ++round)
        cursorstart::EarlyTextCursor early;
    juce::TextEditor editor;
    EXPECT_TRUE(editor.getMouseCursor() == juce::MouseCursor::IBeamCursor);
}
} // namespace
