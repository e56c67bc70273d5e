#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

/** Builders of the read-only editors and labels that the list rows share. */
namespace rowwidgets
{
/** The frame drawn round each row of the lists. */
const juce::Colour rowOutline(0xff7c77ae);

juce::String toJuce(const std::u16string& text);
std::u16string fromJuce(const juce::String& text);

/** A single-line, read-only editor without caret or pop-up menu, black text on a transparent background. */
std::unique_ptr<juce::TextEditor> makeReadOnlyEditor(const juce::String& name, const juce::String& text);

/** A label that cannot be edited, black text in the given font height and style. */
std::unique_ptr<juce::Label> makeLabel(const juce::String& name, const juce::String& text, float fontHeight,
                                       const juce::String& style, juce::Justification justification);
} // namespace rowwidgets
