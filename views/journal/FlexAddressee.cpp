#include "views/journal/FlexAddressee.h"

JournalView::FlexAddressee::FlexAddressee(const juce::Image& icon, const juce::String& text, int code)
    : flowCode(code), stateImage("addresseeState"), label("addresseeStateLabel", text)
{
    stateImage.setImage(icon, juce::RectanglePlacement::centred);
    addAndMakeVisible(stateImage);
    stateImage.setBounds(0, 0, 24, 24);

    label.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setMinimumHorizontalScale(0.6f);
    label.setBorderSize(juce::BorderSize<int>(2));
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEditable(false, false, false);
    label.setTooltip(text);
    addAndMakeVisible(label);
    label.setBounds(24, 0, 100, 24);
}

void JournalView::FlexAddressee::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xfff0f0f0));
    g.fillRect(2, 2, getWidth() - 4, getHeight() - 4);
}

void JournalView::FlexAddressee::parentSizeChanged()
{
    label.setSize(getWidth() - 24, 24);
}
