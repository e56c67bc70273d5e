#include "views/look/WrappedMessageText.h"

#include <cmath>
#include <vector>

namespace
{
// The editor keeps this much free at the right of each line.
constexpr int editorRightEdge = 2;
// The editor measures a line word by word, this measures it whole: kerning may differ by a little.
constexpr float measuringSlack = 2.0f;

bool isLineEnd(juce::juce_wchar c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(juce::juce_wchar c)
{
    return !isLineEnd(c) && juce::CharacterFunctions::isWhitespace(c);
}

bool isBreakAfter(juce::juce_wchar c)
{
    return c == '/' || c == '\\' || c == '-' || c == '?' || c == '&' || c == '=' || c == '|';
}

bool isWordCharacter(juce::juce_wchar c)
{
    return !isLineEnd(c) && !isBlank(c) && !isBreakAfter(c);
}

/** The end of the piece that starts at `start`: a word up to a place where a line may end, then its blanks. */
int pieceEnd(const std::vector<juce::juce_wchar>& chars, int start)
{
    const int count = int(chars.size());
    int end = start;
    while (end < count && !isBlank(chars[size_t(end)]) && !isLineEnd(chars[size_t(end)]))
    {
        // Marks that follow no word (a path's leading slash, a blank's hyphen) stay with what follows them.
        if (isBreakAfter(chars[size_t(end)]) && end > start && isWordCharacter(chars[size_t(end - 1)]))
        {
            int marks = end;
            while (marks < count && isBreakAfter(chars[size_t(marks)]))
                ++marks;
            if (marks < count && isWordCharacter(chars[size_t(marks)]))
                return marks;
            end = marks;
            continue;
        }
        ++end;
    }
    while (end < count && isBlank(chars[size_t(end)]))
        ++end;
    return end;
}

float widthOf(const std::vector<juce::juce_wchar>& chars, int start, int end, const juce::Font& font)
{
    if (end <= start)
        return 0.0f;
    return font.getStringWidthFloat(juce::String(juce::CharPointer_UTF32(chars.data() + start), size_t(end - start)));
}
} // namespace

WrappedMessageText::WrappedMessageText()
{
    setMultiLine(true, true);
    setReadOnly(true);
    setCaretVisible(false);
}

juce::Array<int> WrappedMessageText::lineBreaks(const juce::String& text, const juce::Font& font, float width)
{
    std::vector<juce::juce_wchar> chars;
    for (auto c = text.getCharPointer(); !c.isEmpty();)
        chars.push_back(c.getAndAdvance());
    const int count = int(chars.size());

    juce::Array<int> breaks;
    int lineStart = 0;
    int at = 0;
    while (at < count)
    {
        if (isLineEnd(chars[size_t(at)]))
        {
            lineStart = ++at;
            continue;
        }
        const int end = pieceEnd(chars, at);
        int shownEnd = end;
        while (shownEnd > at && isBlank(chars[size_t(shownEnd - 1)]))
            --shownEnd;
        if (at > lineStart && widthOf(chars, lineStart, shownEnd, font) > width)
        {
            breaks.add(at);
            lineStart = at;
        }
        // A word longer than a whole line: cut where the line is full, as nothing else can (a single character
        // wider than the line stays whole).
        while (shownEnd - lineStart > 1 && widthOf(chars, lineStart, shownEnd, font) > width)
        {
            int cut = lineStart + 1;
            while (cut + 1 < shownEnd && widthOf(chars, lineStart, cut + 1, font) <= width)
                ++cut;
            breaks.add(cut);
            lineStart = cut;
        }
        at = end;
    }
    return breaks;
}

int WrappedMessageText::widthKeepingOwnLines(const juce::String& text, int widest) const
{
    // What the editor keeps beside the lines, as layOut and placeBreaks take it off.
    const int beside =
        getBorder().getLeftAndRight() + getLeftIndent() + editorRightEdge + int(std::ceil(measuringSlack));
    int width = 0;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (line.trimEnd().isEmpty())
            continue;
        const int needed = beside + int(std::ceil(getFont().getStringWidthFloat(line.trimEnd())));
        if (needed <= widest)
            width = juce::jmax(width, needed);
    }
    return width;
}

void WrappedMessageText::setMessage(const juce::String& newMessage)
{
    message = newMessage;
    laidOutSize = { -1, -1 };
    layOut();
}

void WrappedMessageText::resized()
{
    juce::TextEditor::resized();
    layOut();
}

void WrappedMessageText::layOut()
{
    if (getWidth() == laidOutSize.x && getHeight() == laidOutSize.y)
        return;
    laidOutSize = { getWidth(), getHeight() };
    const auto border = getBorder();
    const int width = getWidth() - border.getLeftAndRight() - getLeftIndent() - editorRightEdge;
    placeBreaks(width);
    // Lines taller than the editor may bring the scroll bar, which takes its width: lay them out for what is left.
    if (getTextHeight() > getHeight() - border.getTopAndBottom())
        placeBreaks(width - getLookAndFeel().getDefaultScrollbarWidth());
}

void WrappedMessageText::placeBreaks(int width)
{
    const auto breaks = lineBreaks(message, getFont(), float(width) - measuringSlack);
    juce::String shown;
    placedBreaks.clearQuick();
    int from = 0;
    for (int index : breaks)
    {
        shown << message.substring(from, index);
        placedBreaks.add(shown.length());
        shown << "\n";
        from = index;
    }
    shown << message.substring(from);
    setText(shown, false);
}

juce::String WrappedMessageText::getSelectedMessage() const
{
    const auto selected = getHighlightedRegion();
    return message.substring(messageIndexOf(selected.getStart()), messageIndexOf(selected.getEnd()));
}

int WrappedMessageText::messageIndexOf(int shownIndex) const
{
    int placedBefore = 0;
    for (int placed : placedBreaks)
        if (placed < shownIndex)
            ++placedBefore;
    return shownIndex - placedBefore;
}

void WrappedMessageText::copyMessage()
{
    const auto selected = getSelectedMessage();
    if (selected.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(selected);
}

bool WrappedMessageText::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0) ||
        key == juce::KeyPress(juce::KeyPress::insertKey, juce::ModifierKeys::ctrlModifier, 0))
    {
        copyMessage();
        return true;
    }
    return juce::TextEditor::keyPressed(key);
}

void WrappedMessageText::performPopupMenuAction(int menuItemId)
{
    if (menuItemId == juce::StandardApplicationCommandIDs::copy)
        copyMessage();
    else
        juce::TextEditor::performPopupMenuAction(menuItemId);
}
