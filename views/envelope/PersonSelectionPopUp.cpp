#include "views/envelope/PersonSelectionPopUp.h"

#include "app/text/WideText.h"
#include "services/directory/DirectoryService.h"
#include "views/envelope/EnvelopeView.h"
#include "views/envelope/PersonListBoxModel.h"

PersonSelectionPopUp::PersonSelectionPopUp(const juce::String& filterText, EnvelopeView* view)
    : model(std::make_unique<PersonListBoxModel>(*this)), listBox("PersonDirectory", model.get()), envelopeView(view)
{
    // The keyboard stays in the name field while the pop-up is open: the field's arrow keys and Return
    // steer the list, and no click into the pop-up takes the focus from the field.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    listBox.setWantsKeyboardFocus(false);
    listBox.setMouseClickGrabsKeyboardFocus(false);
    addAndMakeVisible(listBox);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // A drag may not take the pop-up out of reach of the pointer.
    keptInWindow.setMinimumOnscreenAmounts(20, 20, 20, 20);
    setAlwaysOnTop(true);
    setFilter(filterText);
}

PersonSelectionPopUp::~PersonSelectionPopUp()
{
    stopTimer();
    listBox.setModel(nullptr);
}

void PersonSelectionPopUp::setFilter(const juce::String& filterText)
{
    // The same text again (its look-up ran ahead of the keys that followed it) keeps the list and the row the keys
    // chose; a directory that could not be read is asked again.
    if (filterText.isNotEmpty() && envelopeView != nullptr && (filterText != shownFilter || directoryUnread))
    {
        shownFilter = filterText;
        auto found = envelopeView->getDirectoryService().findPersons(widetext::toWide(filterText), 20);
        numPersons = (int)found.size();
        directoryUnread = envelopeView->getDirectoryService().lastLookUpFailed();
        selectedRow = -1;
        model->setPersons(std::move(found));
        listBox.updateContent();
        listBox.deselectAllRows();
        listBox.repaint();
    }
    startTimer(3000);
}

void PersonSelectionPopUp::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffd2691e));
}

void PersonSelectionPopUp::resized()
{
    listBox.setBounds(5, 2, getWidth() - 7, getHeight() - 4);
}

void PersonSelectionPopUp::showOver(juce::Component& shownIn, juce::Rectangle<int> screenBounds)
{
    // Over everything the window shows: a window of the framework holds its content alone, so the pop-up stands in
    // that content, never beside it.
    auto* host = shownIn.getTopLevelComponent();
    if (auto* framed = dynamic_cast<juce::ResizableWindow*>(host); framed != nullptr && framed->getContentComponent())
        host = framed->getContentComponent();
    if (getParentComponent() != host)
        host->addChildComponent(this);
    // Within reach as a drag leaves it, also where the window has become smaller since.
    keptInWindow.setBoundsForComponent(this, host->getLocalArea(nullptr, screenBounds), false, false, false, false);
    toFront(false);
    setVisible(true);
}

void PersonSelectionPopUp::mouseDown(const juce::MouseEvent& event)
{
    startDraggingComponent(this, event);
}

void PersonSelectionPopUp::mouseDrag(const juce::MouseEvent& event)
{
    dragComponent(this, event, &keptInWindow);
    if (envelopeView != nullptr)
        envelopeView->setRememberedPopUpBounds(getScreenBounds());
}

bool PersonSelectionPopUp::keyPressed(const juce::KeyPress& key)
{
    if (!key.isKeyCode(juce::KeyPress::escapeKey) || envelopeView == nullptr)
        return false;
    envelopeView->escapePersonPopUp();
    return true;
}

void PersonSelectionPopUp::timerCallback()
{
    if (!hasKeyboardFocus(true) && selectedRow < 0)
    {
        setVisible(false);
        stopTimer();
    }
}

void PersonSelectionPopUp::setVisible(bool shouldBeVisible)
{
    if (!shouldBeVisible && selectedRow >= 0)
        clearSelection();
    juce::Component::setVisible(shouldBeVisible);
}

void PersonSelectionPopUp::selectRow(int row)
{
    if (row < 0)
    {
        clearSelection();
        return;
    }
    listBox.selectRow(row);
    selectedRow = row;
}

void PersonSelectionPopUp::clearSelection()
{
    listBox.deselectAllRows();
    selectedRow = -1;
}

bool PersonSelectionPopUp::getSelectedPerson(juce::String& text, juce::String& bannerText) const
{
    if (selectedRow < 0)
        return false;
    auto* label = dynamic_cast<juce::Label*>(listBox.getComponentForRowNumber(selectedRow));
    if (label == nullptr)
        return false;
    text = label->getText();
    bannerText = label->getName();
    return true;
}
