/*
 * Shows text in a multi-line TextEditor, read-only at first with the help text, and grows to the
 * height of that text so that the enclosing viewport does the scrolling. setText records the given
 * text and clears the edited flag. getText returns that record until textEditorTextChanged marks
 * an edit, and after that the editor's own text. Each edit also sends a change message, which
 * reaches the controller when one was given.
 */
#include "views/document/TextRendering.h"

#include "app/control/AppController.h"

#include <algorithm>

TextRendering::TextRendering(AppController* controllerToUse) : controller(controllerToUse)
{
    // Multi-line with word wrapping, so the text's height depends on the width that resized gives
    // the editor.
    editor.setMultiLine(true, true);
    editor.setReturnKeyStartsNewLine(true);
    editor.setReadOnly(true);
    editor.setScrollbarsShown(false);
    editor.setCaretVisible(false);
    editor.setPopupMenuEnabled(true);
    editor.setFont(juce::Font(18.0f));
    editor.setColour(juce::TextEditor::textColourId, juce::Colour(0xff3b3b3b));
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xfff0f0f0));
    editor.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xff3b3b3b));
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff606060));
    editor.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff861515));
    textAsSet = TRANS("-- NO DOCUMENT --\r\n\r\n\r\nYou can:\r\n- EDIT a simple text note here to make a new kavro "
                      "document\r\n  or\r\n- create a new Kavro Document by IMPORTing an existing .txt or .pdf "
                      "file\r\n  or\r\n- LOAD an existing kavro document (.kvx file)\r\n  or\r\n- drag & drop a "
                      "file .txt, .pdf, or .kvx right here with same effects\r\n  or\r\n- drag & drop here any "
                      "other file type with the effect to exchange it securely with your\r\n    correspondents, "
                      "but you will not be able to sign it because of its binary format");
    // Not notified, so the help text leaves editedSinceSet false.
    editor.setText(textAsSet, juce::dontSendNotification);
    addAndMakeVisible(editor);
    editor.addListener(this);
    if (controller != nullptr)
        addChangeListener(controller);
    setSize(600, 600);
}

TextRendering::~TextRendering()
{
    editor.removeListener(this);
}

void TextRendering::setText(const juce::String& text, bool editable)
{
    editor.setText(text, juce::dontSendNotification);
    textAsSet = text;
    // Cleared after the silent setText, so getText hands back exactly this text until the user
    // edits it.
    editedSinceSet = false;
    setReadOnly(!editable);
    if (editable)
        editor.grabKeyboardFocus();
}

void TextRendering::setReadOnly(bool readOnly)
{
    editor.setReadOnly(readOnly);
    // The caret shows only while the text can be edited.
    editor.setCaretVisible(!readOnly);
}

juce::String TextRendering::getText() const
{
    return editedSinceSet ? editor.getText() : textAsSet;
}

void TextRendering::setOverlay(const juce::String&, const juce::String&)
{
    // The overlay text is ignored; the call only redoes the layout.
    resized();
}

void TextRendering::textEditorTextChanged(juce::TextEditor& changedEditor)
{
    // Without listeners the broadcaster delivers nothing; messages that follow
    // each other before delivery arrive as one.
    if (&changedEditor != &editor)
        return;
    editedSinceSet = true;
    sendChangeMessage();
}

int TextRendering::laidOutTextHeight() const
{
    return editor.getTextHeight();
}

void TextRendering::resized()
{
    editor.setBounds(2, 2, getWidth() - 4, getHeight() - 4);
    // The last call wins: the editor keeps a 1-pixel inset and is at least as tall as its laid-out
    // text, so its own scrolling is never needed.
    editor.setBounds(1, 1, getWidth() - 2, std::max(getHeight() - 2, laidOutTextHeight()));
}

void TextRendering::paint(juce::Graphics& g)
{
    // The component grows to the text height plus the 2 pixels of inset and never shrinks: text
    // 900 high in a 600-high component gives 902. The setSize then reaches resized, which
    // stretches the editor.
    const int wanted = std::max(getHeight(), laidOutTextHeight() + 2);
    if (wanted != getHeight())
        setSize(getWidth(), wanted);
    g.fillAll(juce::Colour(0xff436170));
}
