#pragma once

#include "services/directory/Person.h"
#include "views/envelope/PersonSelectionPopUp.h"

#include <memory>
#include <vector>

/**
    The rows of the person pop-up: one label per person found, whose text is
    the person's display name and whose component name is the person's
    banner text, so that a click hands both to the Envelope view. With
    nobody found the list shows one "no matching" row.
*/
class PersonSelectionPopUp::PersonListBoxModel : public juce::ListBoxModel
{
public:
    /** Lights the row under the mouse and takes the row that is clicked. */
    class MouseOnRow : public juce::MouseListener
    {
    public:
        explicit MouseOnRow(PersonSelectionPopUp& popUp) : popUp(popUp) {}
        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;

    private:
        PersonSelectionPopUp& popUp;
    };

    explicit PersonListBoxModel(PersonSelectionPopUp& popUp);
    ~PersonListBoxModel() override;

    void setPersons(std::vector<std::shared_ptr<kvinterfaces::Person>> found) { persons = std::move(found); }
    const std::vector<std::shared_ptr<kvinterfaces::Person>>& getPersons() const { return persons; }

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected,
                                            juce::Component* existingComponentToUpdate) override;
    void selectedRowsChanged(int lastRowSelected) override;

    /** The listener that every row label carries. */
    MouseOnRow& getRowMouseListener() { return mouseOnRow; }

    /** The 39-character banner text that the directory gave the person, rebuilt from its parts. */
    static juce::String bannerTextOf(const kvinterfaces::Person& person);
    /** The list-box background of the default look and feel, black when it names none. */
    static juce::Colour defaultListBackground();

private:
    PersonSelectionPopUp& popUp;
    std::vector<std::shared_ptr<kvinterfaces::Person>> persons;
    MouseOnRow mouseOnRow;
};
