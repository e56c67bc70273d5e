#pragma once

#include "views/signatures/SignatureListEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Feeds the "signatures" list box from the controller's signature list,
    one SignatureItem a row. One object for the whole run; it never owns the
    list it points to. Message thread only.
*/
class SignaturesListBoxModel : public juce::ListBoxModel
{
public:
    /** The process-wide model. */
    static SignaturesListBoxModel& instance();

    /** Points the model at a list (null: none). */
    void setList(SignatureList* list) { signatures = list; }
    SignatureList* getList() const { return signatures; }

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow(int rowNumber, bool isRowSelected,
                                            juce::Component* existingComponentToUpdate) override;

private:
    SignatureList* signatures = nullptr;
};
