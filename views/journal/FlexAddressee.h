#pragma once

#include "views/journal/JournalView.h"

/**
    One entry of the journal's addressee flow: the icon of its flow code and
    a text on a light grey tile. The text shrinks to fit and is also the
    tooltip, followed there by whose word the entry shows when that is given
    (the portal's registry, or a signature that checked valid). It is shown
    on two lines, the name and then what follows it (" @" and a date, or
    " ==sender"): on one line a narrow group cut it.
*/
class JournalView::FlexAddressee : public juce::Component
{
public:
    FlexAddressee(const juce::Image& icon, const juce::String& text, int flowCode, const juce::String& whose = {});

    int getFlowCode() const { return flowCode; }
    juce::String getText() const { return text; }
    /** The text, and whose word the entry shows when that was given. */
    juce::String getTooltip() const { return tooltip; }
    /** The lines shown. */
    juce::StringArray getLines() const;
    /** The labels that show them, one line each. */
    const juce::Label& getLabel() const { return label; }
    const juce::Label& getDetailLabel() const { return detailLabel; }

    /** The entry's height: the two lines. */
    static constexpr int entryHeight = 40;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    int flowCode;
    juce::String text;
    juce::String tooltip;
    juce::ImageComponent stateImage;
    juce::Label label;
    juce::Label detailLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlexAddressee)
};
