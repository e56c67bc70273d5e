#pragma once

#include "services/directory/Person.h"
#include "views/envelope/EnvelopeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace juce
{
class MultiImageButton;
}

/**
    One participant line of the Envelope view, numbered n from 0: a role
    label, a role button (three role pictures), a name field and a
    distribution button (common copy, separate copy, removal), with the
    participant's banner text and, once resolved, its directory person.
    Its components are children of the view while the row lives.
*/
struct EnvelopeView::ParticipantRow
{
    enum RoleImage
    {
        contractingRole = 0,
        mainRole = 1,
        informedRole = 2
    };
    enum DistributionImage
    {
        commonCopy = 0,
        separateCopy = 1,
        removal = 2
    };

    explicit ParticipantRow(int n);
    ~ParticipantRow();

    /** The row number that follows the first two characters of a field's or button's name; -1 when none. */
    static int rowNumberOf(const juce::String& componentName);

    juce::Label roleLabel;
    std::unique_ptr<juce::MultiImageButton> roleButton;
    juce::TextEditor nameField;
    std::unique_ptr<juce::MultiImageButton> distributionButton;
    std::u16string bannerText;
    std::shared_ptr<kvinterfaces::Person> person;
    /** The name field holds a second line (the sender's name as the document gives it). */
    bool twoLines = false;

    JUCE_DECLARE_NON_COPYABLE(ParticipantRow)
};
