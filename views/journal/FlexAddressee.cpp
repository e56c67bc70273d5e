/*
 * Builds one journal addressee tile: a 24 x 24 icon at the left, with the entry text beside it
 * split into two single-line labels that share one tooltip. The constructor sets the icon, the
 * texts and the label style once. resized divides the height between the two labels and centres
 * the icon vertically. getLines reads back what the labels show.
 */
#include "views/journal/FlexAddressee.h"

namespace
{
/** The name, then what follows it from " @" or " ==" on: the two lines of an entry. */
juce::StringArray twoLines(const juce::String& text)
{
    // " @" is tried first, so a text holding both separators splits there. A match at index 0 is
    // skipped, so the name line is never empty. Example: "Ann ==sender" gives "Ann" and
    // "==sender", because the split drops the leading space.
    for (const char* detail : { " @", " ==" })
    {
        const int at = text.indexOf(detail);
        if (at > 0)
            return { text.substring(0, at), text.substring(at + 1) };
    }
    // Without a separator the whole text goes on the first line and the second line is empty.
    return { text, juce::String() };
}

void setUpLine(juce::Label& line, const juce::String& text, const juce::String& tooltip)
{
    line.setText(text, juce::dontSendNotification);
    line.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    line.setJustificationType(juce::Justification::centredLeft);
    // The text may be squeezed to 60% of its width before the label cuts it short.
    line.setMinimumHorizontalScale(0.6f);
    line.setBorderSize(juce::BorderSize<int>(2));
    line.setColour(juce::Label::textColourId, juce::Colours::black);
    line.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    line.setEditable(false, false, false);
    line.setTooltip(tooltip);
}
} // namespace

JournalView::FlexAddressee::FlexAddressee(const juce::Image& icon, const juce::String& entryText, int code,
                                          const juce::String& whose)
    : flowCode(code), text(entryText), tooltip(whose.isEmpty() ? entryText : entryText + "\n" + whose),
      stateImage("addresseeState"), label("addresseeStateLabel"), detailLabel("addresseeStateDetail")
{
    stateImage.setImage(icon, juce::RectanglePlacement::centred);
    addAndMakeVisible(stateImage);
    stateImage.setBounds(0, 0, 24, 24);

    const auto lines = twoLines(entryText);
    setUpLine(label, lines[0], tooltip);
    setUpLine(detailLabel, lines[1], tooltip);
    addAndMakeVisible(label);
    addAndMakeVisible(detailLabel);
    // A starting size only; the journal's FlexBox sets the real bounds.
    setSize(124, entryHeight);
}

juce::StringArray JournalView::FlexAddressee::getLines() const
{
    return { label.getText(), detailLabel.getText() };
}

void JournalView::FlexAddressee::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xfff0f0f0));
    g.fillRect(2, 2, getWidth() - 4, getHeight() - 4);
}

void JournalView::FlexAddressee::resized()
{
    // One line each: a label of two lines would wrap each of them on its own and overflow the tile.
    const int width = juce::jmax(0, getWidth() - 24);
    // A height of 40 splits 20/20; at 41 the detail line gets the extra pixel (20/21). jmax stops
    // a tile narrower than the icon from giving a negative width.
    label.setBounds(24, 0, width, getHeight() / 2);
    detailLabel.setBounds(24, getHeight() / 2, width, getHeight() - getHeight() / 2);
    stateImage.setBounds(0, (getHeight() - 24) / 2, 24, 24);
}
