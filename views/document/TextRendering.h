#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AppController;

/**
    Text content in the Document view's scrolling area: a document's text, an
    imported text file, an error text or, as the placeholder, the help text.
    The rendering grows with its text so that the viewport scrolls it (the
    editor shows no scroll bars of its own). While editable, every edit sends
    a change message to the controller, which flags the document as modified.
    Message thread only.
*/
class TextRendering : public juce::Component, public juce::ChangeBroadcaster, public juce::TextEditor::Listener
{
public:
    /** The controller (may be none) becomes the listener of the change messages. */
    explicit TextRendering(AppController* controller);
    ~TextRendering() override;

    /** Replaces the text without a change message; an editable text takes the keyboard focus. */
    void setText(const juce::String& text, bool editable);
    void setReadOnly(bool readOnly);
    juce::String getText() const;

    /** Kept for the view's interface: the rendering shows no overlay. */
    void setOverlay(const juce::String& text, const juce::String& detail);

    void textEditorTextChanged(juce::TextEditor& changedEditor) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    int laidOutTextHeight() const;

    AppController* controller;
    juce::TextEditor editor { "textEditor" };
    // The editor turns "\r\n" into "\n": an unedited text is handed back as it was given.
    juce::String textAsSet;
    bool editedSinceSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextRendering)
};
