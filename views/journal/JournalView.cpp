/*
 * Fills the journal page for one document copy: a document-state picture and sentence, a one-line
 * progress summary, the journal text, and five groups holding addressee tiles. showProgress stores
 * the copy and refreshes all of these. showSigners later rebuilds only the tiles, from the stored
 * copy and a new list of checked signatures. rebuildAddressees turns the sender, the registry's
 * addressees and the checked signers into FlexAddressee tiles, each filed into the group given by
 * its flow code modulo 10, and resized lays each group's FlexBox out inside its frame. The Refresh
 * button flips its own toggle and reports the new state to the controller as an action message.
 */
#include "views/journal/JournalView.h"

#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "app/text/WideText.h"
#include "model/base/Enumerations.h"
#include "views/images/BuiltInImages.h"
#include "views/journal/FlexAddressee.h"

#include <algorithm>
#include <set>

namespace
{
const juce::Colour journalTextColour(0xff000280);
const juce::Colour selectionColour(0xffb7b7b7);
const juce::Colour frameColour(0xffa4a5d6);
// The info fields use the frame colour at 136 of 255 opacity.
const juce::Colour infoBackground = frameColour.withAlpha((juce::uint8)136);
const juce::Colour refreshOnColour(0xff3cce5b);

// The group components' names; "Signed" is shown for the last one.
const char* const groupNames[JournalView::groupCount] = { "Refused", "Addressed", "Accepted", "Opened", "Contracted" };
// Indexed by group: group i takes the tiles whose flow code modulo 10 is i, so codes 3 and 13 both
// land in "Opened", and 1 and 11 in "Addressed".
const char* const groupCaptions[JournalView::groupCount] = { "Refused", "Addressed", "Accepted", "Opened", "Signed" };

// An involvement from which an addressee is asked to sign.
constexpr int signingInvolvement = 5;

void makeReadOnlyEditor(juce::TextEditor& editor)
{
    editor.setReadOnly(true);
    editor.setCaretVisible(false);
    editor.setPopupMenuEnabled(false);
}
} // namespace

JournalView::JournalView(AppController& appController)
    : controller(&appController), journalText("journalText"), infoText("infoText"), infoChip("infoChip"),
      refreshButton("refreshButton"), docStateLabel("docStateLabel"), docState("DocState")
{
    addAndMakeVisible(journalText);
    // Several lines with word wrap; the scrollbars are turned on below for long journals.
    journalText.setMultiLine(true, true);
    journalText.setReturnKeyStartsNewLine(true);
    makeReadOnlyEditor(journalText);
    journalText.setScrollbarsShown(true);
    journalText.setColour(juce::TextEditor::textColourId, journalTextColour);
    journalText.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    journalText.setColour(juce::TextEditor::highlightColourId, selectionColour);
    journalText.setText(TRANS("JOURNAL:\n... events ..."), false);

    addAndMakeVisible(infoText);
    infoText.setMultiLine(false);
    makeReadOnlyEditor(infoText);
    infoText.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    infoText.setColour(juce::TextEditor::backgroundColourId, infoBackground);
    infoText.setColour(juce::TextEditor::highlightColourId, selectionColour);
    infoText.setText(TRANS("-- no connection to server, last update... --"), false);

    addAndMakeVisible(infoChip);
    makeReadOnlyEditor(infoChip);
    infoChip.setColour(juce::TextEditor::backgroundColourId, infoBackground);

    addAndMakeVisible(refreshButton);
    refreshButton.setButtonText(TRANS("Refresh"));
    refreshButton.setTooltip(TRANS("Monitor document progress (on/off)"));
    refreshButton.setColour(juce::TextButton::buttonOnColourId, refreshOnColour);
    refreshButton.setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    refreshButton.setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    refreshButton.addListener(this);

    // The component name stays the untranslated word, while the caption shown goes through TRANS.
    for (int i = 0; i < groupCount; ++i)
    {
        addAndMakeVisible(groups[i]);
        groups[i].setName(groupNames[i]);
        groups[i].setText(TRANS(groupCaptions[i]));
        groups[i].setTextLabelPosition(juce::Justification::centredLeft);
        groups[i].setColour(juce::GroupComponent::outlineColourId, selectionColour);
    }

    addAndMakeVisible(docStateLabel);
    docStateLabel.setText(TRANS("... DOCUMENT STATE ..."), juce::dontSendNotification);
    docStateLabel.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    docStateLabel.setJustificationType(juce::Justification::centredLeft);
    docStateLabel.setEditable(false, false, false);
    docStateLabel.setColour(juce::Label::textColourId, juce::Colours::black);

    for (int k = 0; k < 4; ++k)
    {
        auto& arrow = arrows[k];
        addAndMakeVisible(arrow);
        arrow.setName("arrowRefused");
        arrow.setButtonText("new button");
        const juce::Image picture = k == 0 ? BuiltInImages::journalArrowFirst() : BuiltInImages::journalArrow();
        // Normal, hover and pressed states all use the same picture; only the opacity changes, 0.7
        // at rest and full under the mouse or when pressed.
        arrow.setImages(false, true, true, picture, 0.7f, juce::Colours::transparentBlack, picture, 1.0f,
                        juce::Colours::transparentBlack, picture, 1.0f, juce::Colours::transparentBlack);
    }

    addAndMakeVisible(docState);
    docState.setImages(false, true, true, BuiltInImages::docStateFrames(), 1.0f, juce::Colours::transparentBlack, 1.0f,
                       juce::Colours::transparentBlack, 1.0f, juce::Colours::transparentBlack);
    // Disabled, so the picture only displays the state and takes no clicks.
    docState.setEnabled(false);

    // Links to the controller both ways: the controller reaches this view through
    // views.journalView, and receives the view's action messages.
    controller->views.journalView = this;
    addActionListener(controller);

    setSize(600, 400);
}

JournalView::~JournalView()
{
    // The FlexBox items are emptied before addresseeEntries deletes the tiles, so no item is left
    // referring to a destroyed component.
    refreshButton.removeListener(this);
    for (auto& box : flowBoxes)
        box.items.clear();
    addresseeEntries.clear();
}

void JournalView::showProgress(const std::shared_ptr<kvinterfaces::DocumentCopy>& copy, bool monitoring,
                               const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (copy == nullptr)
        return;

    // Kept so that showSigners can rebuild the tiles without being given the copy again.
    shownCopy = copy;
    // The picture follows the document's state and the sentence follows the current user's state,
    // so the two can differ.
    setDocState(static_cast<int>(copy->getDocumentState()), static_cast<int>(copy->getCurrentUserState()));
    rebuildAddressees(copy->getSenderNameOnDocument(), signers, copy->getAddressees());
    journalText.setText(widetext::toJuce(copy->getJournal()), false);
    setInfoText(progressSummary(*copy));
    setRefreshToggle(monitoring);
}

void JournalView::showSigners(const kvinterfaces::DocumentCopy::SignatoryList& signers)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (shownCopy != nullptr)
        rebuildAddressees(shownCopy->getSenderNameOnDocument(), signers, shownCopy->getAddressees());
}

void JournalView::setInfoText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    infoText.setText(text, false);
}

juce::String JournalView::getInfoText() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return infoText.getText();
}

void JournalView::setRefreshToggle(bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    refreshButton.setToggleState(on, juce::dontSendNotification);
}

juce::String JournalView::stateSentence(int textState)
{
    switch (textState)
    {
    case 1:
        return "Document under preparation, editable envelope";
    case 2:
        return "Sealed definitive document, awaiting to be transmitted";
    case 3:
        return "Original document, under distribution/contracting phase";
    case 4:
        return "Rejected Document, invalid or corrupted data / participants";
    case 5:
        return "Original final document";
    case 6:
        return "Original final document, smart contract executed";
    case 7:
        return "Document under preparation, you are invited to sign it";
    case 8:
        return "Incoming document";
    case 9:
        return "Document under preparation, ok for sealing + transmitting";
    case 10:
        return "Document under preparation, editable envelope, missing addressees";
    case 11:
        return "Incoming document to be signed";
    case 12:
        return "New incoming document to be opened";
    default:
        return "unknown state";
    }
}

void JournalView::setDocState(int pictureState, int textState)
{
    // Picture states count from 1: state 3 shows frame 2. A state of 0, or one past the seven
    // frames, leaves the previous picture in place.
    if (pictureState >= 1 && pictureState <= docState.getNumImages())
        docState.setImageIndex(pictureState - 1);
    // The English sentence is chosen first and then translated; a number outside 1 to 12 gives
    // "unknown state".
    docStateLabel.setText(TRANS(stateSentence(textState)), juce::dontSendNotification);
}

juce::String JournalView::progressSummary(const kvinterfaces::DocumentCopy& copy)
{
    const kvinterfaces::DocumentServiceProgress progress = copy.getServiceProgress();

    juce::String summary = TRANS("Process:");
    // Phase 0 reads NOT STARTED, 1 reads ONGOING, and any other value reads COMPLETED.
    switch (progress.getPhase())
    {
    case 0:
        summary << TRANS("NOT STARTED");
        break;
    case 1:
        summary << TRANS("ONGOING");
        break;
    default:
        summary << TRANS("COMPLETED");
        break;
    }

    const auto addresseeCount = copy.getAddressees().size();
    summary << ", " << juce::String((juce::int64)addresseeCount);
    // Traced in English: 3 addressees with 1 refused and 2 pending give "Process:ONGOING, 3
    // adressees, of which Refused:1 Pending:2". With 1 addressee and 1 accepted, the trailing
    // space and the label's leading space merge into "1 adressee, Accepted:1".
    summary << (addresseeCount == 1 ? TRANS(" adressee, ") : TRANS(" adressees, of which"));
    // The singular text ends with the space that each count's label begins with: one is kept where they meet.
    const auto appendJoined = [&summary](const juce::String& piece)
    { summary << (summary.endsWithChar(' ') && piece.startsWithChar(' ') ? piece.substring(1) : piece); };

    const std::pair<const char*, int> counts[] = {
        { " Refused:", progress.getRefused() },
        { " Undeliverable:", progress.getUndeliverable() },
        { " Pending:", progress.getPending() },
        { " Accepted:", progress.getAccepted() },
        { " Opened(final):", progress.getOpenedFinal() },
        { " Opened(not yet signed):", progress.getOpenedNotYetSigned() },
        { " Contracted:", progress.getContracted() },
        { " Expired:", progress.getExpired() },
    };
    // Between two counts: a blank in English, where each label begins with one; a comma in French.
    const auto between = TRANS(" ");
    // Counts of zero are left out entirely, and the separator goes only between two counts that
    // are shown.
    bool first = true;
    for (const auto& [label, count] : counts)
        if (count > 0)
        {
            if (!first)
                appendJoined(between);
            appendJoined(TRANS(label));
            summary << juce::String(count);
            first = false;
        }
    return summary;
}

// The last digit picks the group. Opened splits on involvement: below signingInvolvement it gives
// 3, otherwise 13, both filed under "Opened" with different icons. Any status not listed gives 1.
int JournalView::flowCodeOf(int addresseeStatus, int involvement)
{
    switch (addresseeStatus)
    {
    case kvdoc::AddresseeStatus_Refused:
        return 0;
    case kvdoc::AddresseeStatus_Accepted:
        return 12;
    case kvdoc::AddresseeStatus_Opened:
        return involvement < signingInvolvement ? 3 : 13;
    case kvdoc::AddresseeStatus_Contracted:
        return 4;
    case kvdoc::AddresseeStatus_Unknown:
    case kvdoc::AddresseeStatus_Undeliverable:
        return 11;
    default:
        return 1;
    }
}

void JournalView::rebuildAddressees(const std::u16string& senderName,
                                    const kvinterfaces::DocumentCopy::SignatoryList& signers,
                                    const kvinterfaces::DocumentCopy::AddresseeList& addressees)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto& box : flowBoxes)
    {
        for (auto& item : box.items)
            if (item.associatedComponent != nullptr)
                item.associatedComponent->setVisible(false);
        // Tiles are hidden and their items dropped before addresseeEntries.clear() deletes them.
        // The box settings are set again on each rebuild.
        box.items.clear();
        box.flexDirection = juce::FlexBox::Direction::row;
        box.flexWrap = juce::FlexBox::Wrap::wrap;
        box.alignContent = juce::FlexBox::AlignContent::flexStart;
    }
    addresseeEntries.clear();

    // Each name gets one tile, and the first source wins in the order sender, addressees, signers.
    // An addressee bearing the sender's name is skipped, and a signer already listed as an
    // addressee adds no second tile.
    std::set<std::u16string> placed;
    // An exact name match against the non-null signatures passed in.
    const auto checkedSigner = [&signers](const std::u16string& name)
    {
        return std::any_of(signers.begin(), signers.end(),
                           [&name](const auto& signer) { return signer != nullptr && signer->getName() == name; });
    };

    if (!senderName.empty())
    {
        placed.insert(senderName);
        const bool senderSigned = checkedSigner(senderName);
        // The sender goes to "Signed" (code 4) when a signature of that name checked valid,
        // otherwise to "Opened" (code 3).
        addEntry(senderSigned ? 4 : 3, widetext::toJuce(senderName) + TRANS(" ==sender"),
                 senderSigned ? TRANS("Signed: the signature checked valid") : juce::String());
    }

    for (const auto& addressee : addressees)
    {
        // insert(...).second is false for a name already placed, which skips the duplicate.
        if (addressee == nullptr || !placed.insert(addressee->getDisplayText()).second)
            continue;
        const int code = flowCodeOf(addressee->getStatus(), addressee->getInvolvement());
        auto text = widetext::toJuce(addressee->getDisplayText()) + " @" +
                    juce::String(addressee->getStatusDate().formatShort());
        // The registry's "contracted" is the portal's word: only a signature that checked valid is the program's.
        const bool signedGroup = code % 10 == 4;
        const bool checked = signedGroup && checkedSigner(addressee->getDisplayText());
        if (signedGroup && !checked)
            text << TRANS(" ==per portal");
        // Three tooltips: the registry by default, a valid signature when checked, and a
        // registry-only signing note when the registry says contracted but no signature matched.
        auto whose = TRANS("As the portal's registry records it");
        if (checked)
            whose = TRANS("Signed: the signature checked valid");
        else if (signedGroup)
            whose = TRANS("Signed as the portal's registry records it: no signature of this name has checked valid");
        addEntry(code, text, whose);
    }

    // Checked signers that are neither sender nor addressee still get a tile in "Signed", dated
    // with the signing date.
    for (const auto& signer : signers)
    {
        if (signer == nullptr || !placed.insert(signer->getName()).second)
            continue;
        addEntry(4, widetext::toJuce(signer->getName()) + " @" + juce::String(signer->getDateSigned().formatShort()),
                 TRANS("Signed: the signature checked valid"));
    }

    // Without this layout the new tiles would keep their starting 124 x 40 size at the view's
    // origin until the next resize.
    resized();
}

void JournalView::addEntry(int flowCode, const juce::String& text, const juce::String& whose)
{
    // addresseeEntries owns the tile; the FlexItem only refers to it.
    auto* entry = addresseeEntries.add(new FlexAddressee(BuiltInImages::flowIcon(flowCode), text, flowCode, whose));
    addAndMakeVisible(entry);

    juce::FlexItem item(*entry);
    item.minWidth = 50.0f;
    item.minHeight = static_cast<float>(FlexAddressee::entryHeight);
    item.flexGrow = 1.0f;
    item.flexShrink = 1.0f;
    // Tiles start at 100 pixels, grow or shrink equally to fill a row, and never go below 50 x 40;
    // with wrap set, extra tiles start a new row.
    item.flexBasis = 100.0f;
    item.margin = juce::FlexItem::Margin(1.0f);
    // The group is the code's last digit: code 11 goes to box 1, "Addressed".
    flowBoxes[flowCode % 10].items.add(item);
}

juce::Array<JournalView::FlexAddressee*> JournalView::getGroupEntries(int group) const
{
    juce::Array<FlexAddressee*> entries;
    // An index outside 0 to 4 gives an empty array.
    if (group < 0 || group >= groupCount)
        return entries;
    for (const auto& item : flowBoxes[group].items)
        if (auto* entry = dynamic_cast<FlexAddressee*>(item.associatedComponent))
            entries.add(entry);
    return entries;
}

juce::Rectangle<int> JournalView::groupBounds(int group) const
{
    // Each group is 19.02% of the width, with 4-pixel gaps starting at x 8. At width 600, g is
    // 114, so the groups start at 8, 126, 244, 362 and 480, and the last ends at 594.
    const int g = juce::roundToInt(getWidth() * 0.1902);
    return { 8 + group * (g + 4), 68, g, 256 };
}

void JournalView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int g = juce::roundToInt(w * 0.1902);

    journalText.setBounds(8, 332, w - 16, h - 340);
    infoText.setBounds(8, 8, w - 116, 24);
    infoChip.setBounds(w - 108, 8, 100, 24);
    // Lies inside infoChip's bounds, which run from w - 108 to w - 8.
    refreshButton.setBounds(w - 96, 8, 80, 24);
    for (int i = 0; i < groupCount; ++i)
        groups[i].setBounds(groupBounds(i));
    docStateLabel.setBounds(56, 40, w - 70, 24);
    // Each arrow straddles the gap after its group. At width 600 the arrows sit at x 110, 232, 350
    // and 468, over the gaps at 122, 240, 358 and 476.
    arrows[0].setBounds(g - 4, 62, 24, 24);
    for (int k = 1; k < 4; ++k)
        arrows[k].setBounds((k + 1) * g + 4 * k, 62, 24, 24);
    docState.setBounds(16, 38, 32, 28);

    for (int i = 0; i < groupCount; ++i)
    {
        const auto area = groupBounds(i);
        // Insets the frame by 8 on each side, 16 at the top for the caption and 8 at the bottom;
        // jmax keeps a narrow frame from giving a negative size.
        const juce::Rectangle<int> inner(area.getX() + 8, area.getY() + 16, juce::jmax(0, area.getWidth() - 16),
                                         juce::jmax(0, area.getHeight() - 24));
        flowBoxes[i].performLayout(inner);
    }
}

void JournalView::paint(juce::Graphics& g)
{
    g.fillAll(frameColour);
    g.setColour(juce::Colours::white);
    // Leaves a 4-pixel border of the frame colour around a white page.
    g.fillRect(4, 4, getWidth() - 8, getHeight() - 8);
}

void JournalView::buttonClicked(juce::Button* button)
{
    if (button != &refreshButton)
        return;

    // The toggle is flipped here by hand without notification, and the message names the new
    // state: a click while on sends "av_Refresh(off)".
    const bool wasOn = refreshButton.getToggleState();
    refreshButton.setToggleState(!wasOn, juce::dontSendNotification);
    sendActionMessage(actionmessage::make("CLICK", wasOn ? "av_Refresh(off)" : "av_Refresh(on)"));
}
