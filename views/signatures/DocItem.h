#pragma once

#include "model/base/GeoDateTime.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <unordered_set>

class SignatureView;

/**
    One row of the incoming list: registration date, UID, reference,
    subject and participants of a document the portal holds for the card
    holder. Its children take no clicks, so every mouse event on the row
    reaches the row itself; the row's component name is its UID. So the row
    gives the tooltip of the field under the mouse: its whole text where the
    field cuts it.
*/
class DocItem : public juce::Component, public juce::TooltipClient
{
public:
    explicit DocItem(SignatureView* owner);
    ~DocItem() override;

    void setDocument(const std::u16string& uid, const std::u16string& subject, const std::u16string& reference,
                     const kvutils::GeoDateTime& registeredDate,
                     const std::unordered_set<std::u16string>& participants);

    void resized() override;
    void paint(juce::Graphics& g) override;
    juce::String getTooltip() override;

    /** The view whose selection the row shows; not owned. */
    SignatureView* owner;
    /** Set while the mouse is over the row. */
    bool hover = false;

private:
    juce::Image icon;
    std::unique_ptr<juce::TextEditor> registeredDateText;
    std::unique_ptr<juce::Label> registeredLabel;
    std::unique_ptr<juce::TextEditor> docUidText;
    std::unique_ptr<juce::Label> referenceLabel;
    std::unique_ptr<juce::Label> subjectLabel;
    std::unique_ptr<juce::Label> partiesLabel;
    std::unique_ptr<juce::TextEditor> referenceText;
    std::unique_ptr<juce::TextEditor> subjectText;
    std::unique_ptr<juce::TextEditor> partiesText;

    JUCE_DECLARE_NON_COPYABLE(DocItem)
};
