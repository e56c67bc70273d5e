/*
 * Backs the person pop-up's list box with one juce::Label per row. A label's text is the person's
 * display name, and its component name is the banner text rebuilt from the person's parts. When
 * nobody is found, a single row explains why, using the pop-up's directory-read state. One shared
 * MouseOnRow listener, attached to each label when it is created, lights the row under the pointer
 * and clears the keyboard selection, and on a click hands the label's text and name to the
 * Envelope view's selectPerson. List selection changes are written straight into the pop-up's
 * selectedRow.
 */
#include "views/envelope/PersonListBoxModel.h"

#include "app/text/WideText.h"
#include "model/base/Banner.h"
#include "views/envelope/EnvelopeView.h"

namespace
{
// Used both for the selected row and for the row under the mouse, so the two look alike.
const juce::Colour rowHighlight(0xffd3d3d3);

// Rows that stand for no person still carry a banner text as their name, taken from a
// default-constructed Banner.
juce::String zeroBannerText()
{
    return juce::String(kvutils::formatBanner(kvutils::Banner()));
}
} // namespace

PersonSelectionPopUp::PersonListBoxModel::PersonListBoxModel(PersonSelectionPopUp& owner)
    : popUp(owner), mouseOnRow(owner)
{
}

PersonSelectionPopUp::PersonListBoxModel::~PersonListBoxModel() = default;

int PersonSelectionPopUp::PersonListBoxModel::getNumRows()
{
    // Never fewer than one row, so the explanation row has a place: 0 persons gives 1 row, 5
    // persons give 5.
    return juce::jmax(1, (int)persons.size());
}

void PersonSelectionPopUp::PersonListBoxModel::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
    // Each row is a label of its own (refreshComponentForRow), which paints itself.
}

juce::String PersonSelectionPopUp::PersonListBoxModel::bannerTextOf(const kvinterfaces::Person& person)
{
    // The directory split banner bytes 13-15 into three parts; a middle part of
    // 0 or 15 stands for the low nibble of byte 13 with a 16-bit low part.
    const auto middle = (uint32_t)person.getTailMiddle();
    const auto low = (uint32_t)person.getTailLow();
    // Example: high 1, middle 5 and low 0x1234 give (1 << 20) | (5 << 8) | 0x34, while middle 15
    // with the same parts gives (1 << 20) | (15 << 16) | 0x1234.
    uint32_t cp = (uint32_t)person.getTailHigh() << 20;
    if (middle == 0 || middle == 15)
        cp |= (middle << 16) | (low & 0xffff);
    else
        cp |= ((middle & 0xfff) << 8) | (low & 0xff);
    const auto community = person.getCommunity();
    kvutils::Banner banner;
    // A person without a community packs 0 for both community parts.
    banner.pack(community != nullptr ? community->getPX() : 0, community != nullptr ? community->getCC() : 0,
                person.getUserId(), cp);
    return juce::String(kvutils::formatBanner(banner));
}

juce::Colour PersonSelectionPopUp::PersonListBoxModel::defaultListBackground()
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    if (lookAndFeel.isColourSpecified(juce::ListBox::backgroundColourId))
        return lookAndFeel.findColour(juce::ListBox::backgroundColourId);
    return juce::Colours::black;
}

juce::Component* PersonSelectionPopUp::PersonListBoxModel::refreshComponentForRow(int rowNumber, bool isRowSelected,
                                                                                  juce::Component* existing)
{
    juce::String text;
    juce::String name;
    if (persons.empty())
    {
        // Nobody found because the directory could not be read is not "nobody matches".
        text = popUp.couldNotReadDirectory()
                   ? TRANS("... the portal's directory could not be read: check the connection, then type again ...")
                   : TRANS("... no matching Person found ...");
        name = zeroBannerText();
    }
    else if (rowNumber >= 0 && rowNumber < (int)persons.size() && persons[(size_t)rowNumber] != nullptr)
    {
        text = widetext::toJuce(persons[(size_t)rowNumber]->getDisplayName());
        name = bannerTextOf(*persons[(size_t)rowNumber]);
    }
    else
    {
        text = "... out of range ...";
        name = zeroBannerText();
    }

    // The list box offers back the component it got for an earlier row. A Label is updated in
    // place and keeps its listener. Anything else must be deleted here, because the list box only
    // keeps what this method returns.
    auto* label = dynamic_cast<juce::Label*>(existing);
    if (label != nullptr)
    {
        label->setText(text, juce::dontSendNotification);
        // The name carries the banner text that mouseDown and the pop-up's getSelectedPerson read
        // back.
        label->setName(name);
    }
    else
    {
        delete existing;
        label = new juce::Label(name, text);
        // Picking a row leaves the keyboard in the name field.
        label->setMouseClickGrabsKeyboardFocus(false);
        // Only new labels get the listener, so a reused label is never registered twice.
        label->addMouseListener(&mouseOnRow, false);
    }
    // Set on every refresh, because a reused label keeps whatever colour it had for its previous
    // row, hover highlight included.
    label->setColour(juce::Label::backgroundColourId, isRowSelected ? rowHighlight : defaultListBackground());
    return label;
}

void PersonSelectionPopUp::PersonListBoxModel::selectedRowsChanged(int lastRowSelected)
{
    // Mirrors the list's selection in the pop-up; -1 means none, which lets the pop-up's timer
    // hide it.
    popUp.selectedRow = lastRowSelected;
}

void PersonSelectionPopUp::PersonListBoxModel::MouseOnRow::mouseEnter(const juce::MouseEvent& event)
{
    // The hovered row replaces the keyboard selection, so only one row stands highlighted.
    if (popUp.getSelectedRow() >= 0)
        popUp.clearSelection();
    // The listener sits on row labels only, so eventComponent is the label under the pointer.
    event.eventComponent->setColour(juce::Label::backgroundColourId, rowHighlight);
}

void PersonSelectionPopUp::PersonListBoxModel::MouseOnRow::mouseExit(const juce::MouseEvent& event)
{
    // Restores the default background even on a selected row; mouseEnter has already cleared that
    // selection.
    event.eventComponent->setColour(juce::Label::backgroundColourId, defaultListBackground());
}

void PersonSelectionPopUp::PersonListBoxModel::MouseOnRow::mouseDown(const juce::MouseEvent& event)
{
    auto* label = dynamic_cast<juce::Label*>(event.eventComponent);
    auto* view = popUp.getEnvelopeView();
    // A click with no Envelope view, or on something that is not a label, does nothing.
    if (label == nullptr || view == nullptr)
        return;
    // Taking the person may hide the pop-up and rebuild its rows: copy the texts first.
    const auto text = label->getText();
    const auto bannerText = label->getName();
    view->selectPerson(text, bannerText);
}
