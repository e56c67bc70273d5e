/*
 * Shows a bold heading over a list box whose rows are AcceptedCopyRow components, with the panel
 * itself as the list's model. setEntries keeps its own copy of the entries in shown, and the list
 * then rebuilds its rows by asking getNumRows and refreshComponentForRow about that copy. Every
 * row gets the one askAgain callback given to the constructor. preferredHeight gives the parent a
 * height for the heading and one or two rows.
 */
#include "views/signatures/AcceptedCopiesPanel.h"

#include "views/signatures/AcceptedCopyRow.h"
#include "views/signatures/RowWidgets.h"

namespace
{
const int acceptedCopiesHeadingHeight = 26;
const juce::Colour acceptedCopiesPanelFill(0xfff6e7c1);
} // namespace

AcceptedCopiesPanel::AcceptedCopiesPanel(std::function<void(const juce::String&)> onAskAgain)
    : askAgain(std::move(onAskAgain))
{
    heading = rowwidgets::makeLabel("acceptedHeading", TRANS("Accepted by you, not in your folder yet"), 15.0f, "Bold",
                                    juce::Justification::centredLeft);
    addAndMakeVisible(heading.get());
    // The cast picks the privately inherited model base, which the list keeps only as a pointer.
    list = std::make_unique<juce::ListBox>("acceptedCopies", static_cast<juce::ListBoxModel*>(this));
    list->setRowHeight(rowHeight);
    list->setColour(juce::ListBox::backgroundColourId, acceptedCopiesPanelFill);
    addAndMakeVisible(list.get());
    setName("acceptedCopiesPanel");
}

AcceptedCopiesPanel::~AcceptedCopiesPanel()
{
    // The rows go before the model they ask.
    list.reset();
}

void AcceptedCopiesPanel::setEntries(const AcceptedCopyList& entries)
{
    shown = entries;
    list->updateContent();
    // A row is never selected: nothing acts on a selection here.
    list->deselectAllRows();
    repaint();
}

int AcceptedCopiesPanel::preferredHeight() const
{
    // Clamped to one or two rows: no entries still reserve one row, and more than two scroll. With
    // 5 entries that is 26 + 2 * 84 + 6 = 200.
    const int rows = juce::jlimit(1, 2, int(shown.size()));
    return acceptedCopiesHeadingHeight + rows * rowHeight + 6;
}

void AcceptedCopiesPanel::resized()
{
    heading->setBounds(8, 0, getWidth() - 16, acceptedCopiesHeadingHeight);
    // Inset 2 px at the sides and bottom, so the panel's rounded fill shows around the list.
    list->setBounds(getLocalBounds().withTrimmedTop(acceptedCopiesHeadingHeight).reduced(2, 0).withTrimmedBottom(2));
}

void AcceptedCopiesPanel::paint(juce::Graphics& g)
{
    g.setColour(acceptedCopiesPanelFill);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

int AcceptedCopiesPanel::getNumRows()
{
    return int(shown.size());
}

// Left empty because each row draws itself as the component from refreshComponentForRow.
void AcceptedCopiesPanel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

juce::Component* AcceptedCopiesPanel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* shownRow = dynamic_cast<AcceptedCopyRow*>(existing);
    // A slot past the entries gets no component, and the one the list handed over is deleted.
    if (row < 0 || row >= int(shown.size()))
    {
        delete existing;
        return nullptr;
    }
    // Another kind of component is replaced, while an AcceptedCopyRow is reused with the new
    // entry.
    if (shownRow == nullptr)
    {
        delete existing;
        shownRow = new AcceptedCopyRow(askAgain);
    }
    shownRow->setEntry(shown[std::size_t(row)]);
    return shownRow;
}
