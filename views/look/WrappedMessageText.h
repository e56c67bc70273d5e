#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A read-only message that the user can select and copy, whose lines break
    where a reader expects them to: after blanks and after the slashes,
    hyphens and query marks of addresses and paths, never inside a word
    (only a word longer than a whole line is cut where the line ends). The
    framework's editor breaks only at blanks and cuts anything longer
    wherever the line ends, so the text is shown with its line breaks already
    placed; a copy gives the text as it was given, without them.
    Message thread only.
*/
class WrappedMessageText : public juce::TextEditor
{
public:
    WrappedMessageText();

    /** Shows the text broken into lines that fit the editor's present width and indents. */
    void setMessage(const juce::String& message);
    /**
        The editor's width, with its present font, border and indents, at which each line of the text's own that
        fits within widest shows whole; at most widest. A line longer than that is broken for any width.
    */
    int widthKeepingOwnLines(const juce::String& text, int widest) const;
    /** The text as given, without the line breaks placed for the width. */
    const juce::String& getMessage() const { return message; }
    /** The selected part of the text as given: what a copy puts on the clipboard. */
    juce::String getSelectedMessage() const;

    /**
        Where the lines of the text must end to fit the width in the font: the
        indexes before which a line break goes, in increasing order. A line
        ends after blanks (which may overhang), or after a slash, backslash,
        hyphen, question mark, ampersand, equals sign or vertical bar that
        follows a character of a word and precedes one; the text's own line
        breaks stay.
    */
    static juce::Array<int> lineBreaks(const juce::String& text, const juce::Font& font, float width);

    bool keyPressed(const juce::KeyPress& key) override;
    void performPopupMenuAction(int menuItemId) override;
    void resized() override;

private:
    void layOut();
    void placeBreaks(int width);
    void copyMessage();
    int messageIndexOf(int shownIndex) const;

    juce::String message;
    juce::Array<int> placedBreaks; // indexes in the shown text of the breaks placed for the width
    juce::Point<int> laidOutSize { -1, -1 };
};
