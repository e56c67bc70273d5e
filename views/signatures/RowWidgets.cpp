/*
 * Converts between std::u16string and juce::String through UTF-16 code units, and builds the
 * read-only editors and labels that the list rows share, each returned as an owned pointer for the
 * caller to add as a child.
 */
#include "views/signatures/RowWidgets.h"

namespace rowwidgets
{
juce::String toJuce(const std::u16string& text)
{
    using Unit = juce::CharPointer_UTF16::CharType;
    // The char16_t data is read as JUCE's UTF-16 unit type.
    const auto* start = reinterpret_cast<const Unit*>(text.data());
    // The end pointer bounds the copy by text.size(), so the source needs no terminator; an empty
    // input gives an empty String.
    return juce::String(juce::CharPointer_UTF16(start), juce::CharPointer_UTF16(start + text.size()));
}

std::u16string fromJuce(const juce::String& text)
{
    // Counted in 16-bit units, so surrogate pairs survive.
    std::u16string wide;
    const auto utf16 = text.toUTF16();
    // Copies units up to the terminating zero of the UTF-16 copy; an empty String yields an empty
    // result.
    for (auto* unit = reinterpret_cast<const char16_t*>(utf16.getAddress()); *unit != 0; ++unit)
        wide.push_back(*unit);
    return wide;
}

std::unique_ptr<juce::TextEditor> makeReadOnlyEditor(const juce::String& name, const juce::String& text)
{
    auto editor = std::make_unique<juce::TextEditor>(name);
    editor->setMultiLine(false);
    editor->setReadOnly(true);
    editor->setCaretVisible(false);
    editor->setPopupMenuEnabled(false);
    // false: setting the text sends no change notification.
    editor->setText(text, false);
    editor->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    return editor;
}

std::unique_ptr<juce::Label> makeLabel(const juce::String& name, const juce::String& text, float fontHeight,
                                       const juce::String& style, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setFont(juce::Font(fontHeight).withTypefaceStyle(style));
    label->setJustificationType(justification);
    // Neither a single nor a double click starts editing, and nothing is discarded on focus loss.
    label->setEditable(false, false, false);
    label->setColour(juce::Label::textColourId, juce::Colours::black);
    return label;
}
} // namespace rowwidgets
