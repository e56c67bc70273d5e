#pragma once

#include "views/signatures/IncomingDocumentEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SignatureView;

/**
    Feeds the "incomingDocs" list box from the controller's incoming list,
    one DocItem a row, and turns presses on a row into the view's selection.
    It always has at least one row, so an empty listing still says so. One
    object for the whole run; it never owns the list. Message thread only.
*/
class DocsListBoxModel : public juce::ListBoxModel
{
public:
    /** The process-wide model. */
    static DocsListBoxModel& instance();

    /** Hovering and selecting rows: the events of the row itself, not of its children. */
    class MouseOnRow : public juce::MouseListener
    {
    public:
        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void mouseDown(const juce::MouseEvent& event) override;

        SignatureView* view = nullptr;
    };

    /** The view whose selection the rows show and set. */
    void setOwner(SignatureView* view)
    {
        owner = view;
        rowListener.view = view;
    }
    SignatureView* getOwner() const { return owner; }
    /** Points the model at a list (null: none). */
    void setList(IncomingDocumentList* list) { documents = list; }
    IncomingDocumentList* getList() const { return documents; }

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected,
                                            juce::Component* existingComponentToUpdate) override;

private:
    SignatureView* owner = nullptr;
    IncomingDocumentList* documents = nullptr;
    MouseOnRow rowListener;
};
