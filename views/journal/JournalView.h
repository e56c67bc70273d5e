#pragma once

#include "services/parser/DocumentCopy.h"
#include "views/buttons/MultiImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

class AppController;

/**
    The fourth tab: the open document's state as a picture and a sentence,
    its addressees as a flow of five groups ("Refused", "Addressed",
    "Accepted", "Opened", "Signed"), a one-line progress summary, the journal
    text, and the refresh toggle with which the user switches the monitoring
    of the document on and off ("av_Refresh(on)" / "av_Refresh(off)").

    The setters are called from the message thread and from the worker; each
    holds the message-manager lock for its whole body.
*/
class JournalView : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    class FlexAddressee;

    /** The five groups of the flow, in order; a flow code belongs to group (code modulo 10). */
    static constexpr int groupCount = 5;

    explicit JournalView(AppController& controller);
    ~JournalView() override;

    /**
        State, flow, journal, summary and toggle from the copy; a null copy changes nothing. The signers are
        those the controller shows as having signed: the copy's signatories whose signature checked valid.
    */
    void showProgress(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy, bool monitoring,
                      const kvinterfaces::DocumentCopy::SignatoryList& signers);
    /** The flow of the copy last shown again, with these signers (the verdicts of a check that ended). */
    void showSigners(const kvinterfaces::DocumentCopy::SignatoryList& signers);
    void setInfoText(const juce::String& text);
    juce::String getInfoText() const;
    /** Sets the toggle without sending a message. */
    void setRefreshToggle(bool on);

    /** Frame pictureState - 1 (unchanged outside 1 to 7) and the sentence of textState. */
    void setDocState(int pictureState, int textState);
    /**
        Replaces the whole flow: sender first, then addressees, then the signers not placed yet. The signers are
        shown as having signed, the sender too when one of them bears the sender's name: the controller gives
        only those whose signature checked valid. The addressees are placed by the portal's registry, and each
        entry says so; an addressee the registry calls contracted is marked as the portal's word (" ==per portal")
        unless a signer of that name checked valid.
    */
    void rebuildAddressees(const std::u16string& senderName, const kvinterfaces::DocumentCopy::SignatoryList& signers,
                           const kvinterfaces::DocumentCopy::AddresseeList& addressees);

    /** The sentence shown for a state for the current user (untranslated). */
    static juce::String stateSentence(int textState);
    /** The one-line progress summary of a copy (translated parts). */
    static juce::String progressSummary(const kvinterfaces::DocumentCopy& copy);
    /** The flow code of an addressee's status and involvement. */
    static int flowCodeOf(int addresseeStatus, int involvement);

    /** The entries of the flow, in the order they were added. */
    const juce::OwnedArray<FlexAddressee>& getAddresseeEntries() const { return addresseeEntries; }
    /** The entries placed in one group, in order. */
    juce::Array<FlexAddressee*> getGroupEntries(int group) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    void addEntry(int flowCode, const juce::String& text, const juce::String& whose);
    juce::Rectangle<int> groupBounds(int group) const;

    AppController* controller;
    /** The copy the flow was last built from. */
    std::shared_ptr<kvinterfaces::DocumentCopy> shownCopy;

    juce::FlexBox flowBoxes[groupCount];
    juce::OwnedArray<FlexAddressee> addresseeEntries;

    juce::TextEditor journalText;
    juce::TextEditor infoText;
    juce::TextEditor infoChip;
    juce::TextButton refreshButton;
    juce::GroupComponent groups[groupCount];
    juce::Label docStateLabel;
    juce::ImageButton arrows[4];
    juce::MultiImageButton docState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JournalView)
};
