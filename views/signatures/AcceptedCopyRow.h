#pragma once

#include "views/signatures/AcceptedCopyEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    One row of the accepted documents whose copy is not in the holder's folder: the document's reference and
    subject (its uid when the record does not name it), its sender, why its copy is not there, and the one thing
    the holder can do, ask the portal again. It is no incoming document: it cannot be selected, and nothing of
    the incoming list's choice acts on it.
*/
class AcceptedCopyRow : public juce::Component, public juce::TooltipClient
{
public:
    /** askAgain is called with the row's uid when its button is clicked. */
    explicit AcceptedCopyRow(std::function<void(const juce::String&)> askAgain);
    ~AcceptedCopyRow() override;

    void setEntry(const AcceptedCopyEntry& entry);
    const AcceptedCopyEntry& entry() const { return shown; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    /** The refusal's own line, when this start learnt one, over the row's words of why. */
    juce::String getTooltip() override;

private:
    std::function<void(const juce::String&)> askAgain;
    AcceptedCopyEntry shown;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::Label> fromLabel;
    std::unique_ptr<juce::Label> whyLabel;
    std::unique_ptr<juce::TextButton> askButton;

    JUCE_DECLARE_NON_COPYABLE(AcceptedCopyRow)
};
