#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EnvelopeView;

/**
    The small window that lists the directory's persons matching the text
    typed into a participant field of the Envelope view. A row is taken with
    the mouse (or with the arrow keys and Return in the field); the window
    can be dragged, and the view then keeps that place for later pop-ups.
    It hides itself 3 seconds after the last keystroke unless it has the
    focus or a selection. Message thread only; owned by the view.
*/
class PersonSelectionPopUp : public juce::Component, public juce::Timer, public juce::ComponentDragger
{
public:
    class PersonListBoxModel;

    PersonSelectionPopUp(const juce::String& filterText, EnvelopeView* envelopeView);
    ~PersonSelectionPopUp() override;

    /** Looks the persons up for a non-empty filter; in every case restarts the 3-second hiding timer. */
    void setFilter(const juce::String& filterText);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    /** Escape from whatever holds the keys inside the pop-up hides it, as Escape in the name field does. */
    bool keyPressed(const juce::KeyPress& key) override;
    /** Puts the pop-up at the given screen bounds, inside the window that shows the given component. */
    void showOver(juce::Component& shownIn, juce::Rectangle<int> screenBounds);
    void timerCallback() override;
    /** Hiding clears the selection first. */
    void setVisible(bool shouldBeVisible) override;

    int getNumPersons() const { return numPersons; }
    /** The last look-up could not read the portal's directory: the pop-up says so instead of "no match". */
    bool couldNotReadDirectory() const { return directoryUnread; }
    int getSelectedRow() const { return selectedRow; }
    /** Selects one row of the list (deselecting the others and scrolling to it); -1 deselects all. */
    void selectRow(int row);
    /** Forgets the selection, in the list box too. */
    void clearSelection();
    /** The text and name (banner text) of the selected row's component; false without a selection. */
    bool getSelectedPerson(juce::String& text, juce::String& bannerText) const;
    juce::ListBox& getListBox() { return listBox; }
    PersonListBoxModel& getModel() { return *model; }
    EnvelopeView* getEnvelopeView() const { return envelopeView; }

private:
    friend class PersonListBoxModel;

    std::unique_ptr<PersonListBoxModel> model;
    juce::ListBox listBox;
    juce::ComponentBoundsConstrainer keptInWindow;
    int numPersons = 0;
    bool directoryUnread = false;
    /** The text the list was looked up for. */
    juce::String shownFilter;
    int selectedRow = -1;
    EnvelopeView* envelopeView = nullptr;

    JUCE_DECLARE_NON_COPYABLE(PersonSelectionPopUp)
};
