#pragma once

#include "views/journal/JournalView.h"

/**
    One entry of the journal's addressee flow: the icon of its flow code and
    a text on a light grey tile. The text shrinks to fit and is also the
    tooltip. The label follows the entry's width when the parent resizes.
*/
class JournalView::FlexAddressee : public juce::Component
{
public:
    FlexAddressee(const juce::Image& icon, const juce::String& text, int flowCode);

    int getFlowCode() const { return flowCode; }
    juce::String getText() const { return label.getText(); }

    void paint(juce::Graphics& g) override;
    void parentSizeChanged() override;

private:
    int flowCode;
    juce::ImageComponent stateImage;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FlexAddressee)
};
