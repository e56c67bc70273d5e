#pragma once

#include "views/signatures/AcceptedCopyEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Below the incoming list: the documents the holder accepted whose copy is not in their folder yet, under a
    heading that says so, one AcceptedCopyRow each, in a list of its own. Nothing here is an incoming document:
    no row is selected, and the Accept, Refuse and Ignore buttons never act on one.
*/
class AcceptedCopiesPanel : public juce::Component, private juce::ListBoxModel
{
public:
    /** askAgain is called with a row's uid when its button is clicked. */
    explicit AcceptedCopiesPanel(std::function<void(const juce::String&)> askAgain);
    ~AcceptedCopiesPanel() override;

    void setEntries(const AcceptedCopyList& entries);
    const AcceptedCopyList& entries() const { return shown; }
    /** The height that shows the heading and up to two rows (more scroll). */
    int preferredHeight() const;

    void resized() override;
    void paint(juce::Graphics& g) override;

    static constexpr int rowHeight = 84;

private:
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    std::function<void(const juce::String&)> askAgain;
    AcceptedCopyList shown;
    std::unique_ptr<juce::Label> heading;
    std::unique_ptr<juce::ListBox> list;

    JUCE_DECLARE_NON_COPYABLE(AcceptedCopiesPanel)
};
