/*
 * Builds the signatures tab: three action buttons, a status line with an info chip and a refresh
 * button, an activity line with an animated activity picture, one list box at a time and, beside
 * the incoming list, an AcceptedCopiesPanel. The controller drives the view through its setters;
 * clicks go back to it as CLICK action messages through the ActionBroadcaster. The list boxes are
 * plain children held by SafePointers and deleted explicitly, and the shared singleton models are
 * pointed at the controller's lists before a list box is made or updated, then detached in the
 * destructor. resized lays everything out according to which list is shown.
 */
#include "views/signatures/SignatureView.h"

#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "views/signatures/AcceptedCopiesPanel.h"
#include "views/signatures/DocsListBoxModel.h"
#include "views/signatures/SignatureViewImages.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <algorithm>

namespace
{
const juce::Colour tabColour(0xffdbdcf2);
// Row height for both list boxes.
const int listRowHeight = 220;
/** What the status line's editor keeps free at the right of its text, and a pixel of slack. */
const int infoEdgeSpace = 4;
/** Two lines of the activity font. */
const int activityLineHeight = 44;

// loadFrom returns an invalid Image when the data cannot be decoded.
juce::Image loadImage(const unsigned char* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

std::unique_ptr<juce::ListBox> makeListBox(const juce::String& name, juce::ListBoxModel& model)
{
    // The list box keeps a pointer to the model; both models are process-wide singletons, so they
    // outlive it.
    auto listBox = std::make_unique<juce::ListBox>(name, &model);
    listBox->setRowHeight(listRowHeight);
    return listBox;
}
} // namespace

SignatureView::SignatureView(AppController& appController) : controller(&appController)
{
    infoText = std::make_unique<juce::TextEditor>("infoText");
    infoText->setMultiLine(false);
    infoText->setReadOnly(true);
    infoText->setCaretVisible(false);
    infoText->setPopupMenuEnabled(false);
    infoText->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    infoText->setColour(juce::TextEditor::backgroundColourId, tabColour);
    infoText->setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
    infoText->setText(TRANS("-- summary status, last update... --"), false);
    addAndMakeVisible(infoText.get());

    // A button's name is the id its click sends; setActionButtons renames the buttons later.
    acceptButton = std::make_unique<juce::TextButton>("ACCEPT");
    acceptButton->setButtonText(TRANS("Accept"));
    refuseButton = std::make_unique<juce::TextButton>("REFUSE");
    refuseButton->setButtonText(TRANS("Refuse"));
    skipButton = std::make_unique<juce::TextButton>("SKIP");
    skipButton->setButtonText(TRANS("Ignore"));
    for (auto* button : { acceptButton.get(), refuseButton.get(), skipButton.get() })
    {
        addAndMakeVisible(button);
        button->addListener(this);
    }
    // The first button never moves, so resized leaves it alone.
    acceptButton->setBounds(8, 8, 132, 24);

    activityLabel = std::make_unique<juce::Label>("activityLabel", TRANS("... checking Card Reader and Card ..."));
    activityLabel->setEditable(false, false, false);
    activityLabel->setFont(juce::Font(16.0f).withTypefaceStyle("Italic"));
    activityLabel->setJustificationType(juce::Justification::centred);
    activityLabel->setColour(juce::Label::textColourId, juce::Colour(0xff616161));
    // A wait's words are read whole: wrapped onto a second line, never squeezed or cut.
    activityLabel->setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(activityLabel.get());

    infoChip = std::make_unique<juce::Label>("infoChip", juce::String());
    infoChip->setEditable(false, false, false);
    infoChip->setColour(juce::Label::backgroundColourId, tabColour);
    addAndMakeVisible(infoChip.get());

    refreshButton = std::make_unique<juce::TextButton>("refreshButton");
    refreshButton->setButtonText(TRANS("Refresh"));
    refreshButton->setTooltip(TRANS("Query again"));
    refreshButton->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff3cce5b));
    refreshButton->setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    refreshButton->setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    refreshButton->addListener(this);
    // Hidden until showIncomingDocs makes it visible.
    addChildComponent(refreshButton.get());

    activityState = std::make_unique<juce::MultiImageButton>("ActivityState");
    juce::Array<juce::Image> frames;
    frames.add(loadImage(signatureimages::activityBusyImage0Data, signatureimages::activityBusyImage0Size));
    frames.add(loadImage(signatureimages::activityBusyImage1Data, signatureimages::activityBusyImage1Size));
    // Frame order matters: 0 and 1 are the busy frames that setActivityBlinking alternates, 2 the
    // rest frame that setActivity selects.
    frames.add(loadImage(signatureimages::activityRestImageData, signatureimages::activityRestImageSize));
    activityState->setImages(false, true, true, frames, 1.0f, juce::Colours::transparentBlack, 1.0f,
                             juce::Colours::transparentBlack, 1.0f, juce::Colours::transparentBlack, 0.0f);
    // Disabled so that it only shows state and takes no clicks.
    activityState->setEnabled(false);
    addChildComponent(activityState.get());

    // setSize triggers resized, which needs every child above to exist.
    setSize(600, 400);

    // After this the controller reaches the view through its views table, and every
    // sendActionMessage goes to the controller.
    controller->views.signatureView = this;
    addActionListener(controller);
}

SignatureView::~SignatureView()
{
    // List boxes go first while the models still point at valid lists; the owner is cleared only
    // if it is this view, so another view's ownership stays.
    deleteListBoxes();
    acceptedCopies.reset();
    if (DocsListBoxModel::instance().getOwner() == this)
        DocsListBoxModel::instance().setOwner(nullptr);
    // The shared models outlive this view; the lists they point at belong to this view's controller.
    DocsListBoxModel::instance().setList(nullptr);
    SignaturesListBoxModel::instance().setList(nullptr);
}

void SignatureView::paint(juce::Graphics& g)
{
    g.fillAll(tabColour);
    g.setColour(juce::Colours::white);
    // Leaves a 4-pixel frame of the tab colour around a white interior.
    g.fillRect(4, 4, getWidth() - 8, getHeight() - 8);
}

void SignatureView::resized()
{
    const int w = getWidth();
    infoText->setBounds(8, 40, w - 116, 24);
    // Refits the status text to the new width; skipped until setInfoText has given it something.
    if (fullInfoText.isNotEmpty())
        showFittedInfo();
    refuseButton->setBounds(148, 8, 132, 24);
    skipButton->setBounds(288, 8, 132, 24);
    // Over the incoming list the activity line takes a strip above it: a wait's words stay in sight with the list.
    const bool incomingShown = incomingDocs != nullptr;
    // With the incoming list, a 44-pixel strip at y 72 above it; otherwise at y 172 over the empty
    // area.
    activityLabel->setBounds(incomingShown ? juce::Rectangle<int>(8, 72, w - 16, activityLineHeight)
                                           : juce::Rectangle<int>(16, 172, w - 32, activityLineHeight));
    infoChip->setBounds(w - 108, 40, 100, 24);
    refreshButton->setBounds(w - 96, 40, 80, 24);
    // Centred horizontally: at width 600 it starts at x 255.
    activityState->setBounds(w / 2 - 45, 100, 90, 64);

    // At 600 by 400 the area is (8, 72, 584, 320).
    auto listArea = getLocalBounds().withTrimmedTop(72).reduced(8, 0).withTrimmedBottom(8);
    if (acceptedCopies != nullptr)
    {
        // Below the list, never more than half of it: the incoming documents stay in sight.
        const int height = std::min(acceptedCopies->preferredHeight(), listArea.getHeight() / 2);
        acceptedCopies->setBounds(listArea.removeFromBottom(height));
        listArea.removeFromBottom(4);
    }
    if (signatures != nullptr)
        signatures->setBounds(listArea);
    if (incomingDocs != nullptr)
        incomingDocs->setBounds(listArea.withTrimmedTop(activityLineHeight + 4));
}

void SignatureView::buttonClicked(juce::Button* button)
{
    juce::String id;
    // Action buttons send their current name, so an id set by setActionButtons is what the
    // controller receives; the refresh button sends a fixed id and any other button is ignored.
    if (button == acceptButton.get() || button == refuseButton.get() || button == skipButton.get())
        id = button->getName();
    else if (button == refreshButton.get())
        id = "av_Refresh";
    else
        return;
    // ActionBroadcaster delivers the message to the controller asynchronously on the message
    // thread.
    sendActionMessage(actionmessage::make("CLICK", id));
}

void SignatureView::setActivity(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activityState->setImageIndex(2);
    activityState->setVisible(false);
    activityLabel->setText(text, juce::dontSendNotification);
}

void SignatureView::setActivityBlinking(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activityState->setVisible(true);
    // Alternates frames 0 and 1 every 400 ms.
    activityState->startImageSequence(400, juce::Array<int> { 0, 1 });
    activityLabel->setText(text, juce::dontSendNotification);
}

void SignatureView::showSignatures(SignatureList* list)
{
    JUCE_ASSERT_MESSAGE_THREAD
    refreshButton->setVisible(false);
    // Null or empty takes both lists off; the refresh button stays hidden.
    if (list == nullptr || list->isEmpty())
    {
        deleteListBoxes();
        resized();
        return;
    }
    // One list at a time: a row the holder sees is a row of the list the buttons act on.
    delete incomingDocs.getComponent();
    acceptedCopies.reset();
    // The selection belongs to the incoming list just removed.
    selectedDocUid.clear();
    auto& model = SignaturesListBoxModel::instance();
    // Before a new list box asks the model for its rows.
    model.setList(list);
    if (signatures == nullptr)
    {
        // The view keeps the list box as a raw child; the SafePointer becomes null when
        // deleteListBoxes deletes it.
        signatures = makeListBox("signatures", model).release();
        addAndMakeVisible(signatures.getComponent());
    }
    // Makes the list box query getNumRows again and refresh its rows for the new list.
    signatures->updateContent();
    resized();
}

void SignatureView::showIncomingDocs(IncomingDocumentList* list)
{
    JUCE_ASSERT_MESSAGE_THREAD
    selectedDocUid.clear();
    refreshButton->setVisible(true);
    if (list == nullptr || list->isEmpty())
    {
        deleteListBoxes();
        resized();
        return;
    }
    // The accepted-copies panel is kept: it is shown together with the incoming list.
    delete signatures.getComponent();
    auto& model = DocsListBoxModel::instance();
    // Before a new list box asks the model for its rows.
    model.setList(list);
    if (incomingDocs == nullptr)
    {
        // The owner is set only when the list box is first made; an existing one keeps the owner
        // it had.
        model.setOwner(this);
        incomingDocs = makeListBox("incomingDocs", model).release();
        addAndMakeVisible(incomingDocs.getComponent());
    }
    incomingDocs->updateContent();
    resized();
}

void SignatureView::showAcceptedCopies(const AcceptedCopyList& entries)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (entries.empty())
    {
        if (acceptedCopies != nullptr)
        {
            acceptedCopies.reset();
            resized();
        }
        return;
    }
    // Shown again after every look at the portal: rows that did not change are left as they are.
    if (acceptedCopies != nullptr && acceptedCopies->entries() == entries)
        return;
    if (acceptedCopies == nullptr)
    {
        // The callback captures this; the panel is owned by the view and reset in its destructor,
        // so it does not outlive the view.
        acceptedCopies = std::make_unique<AcceptedCopiesPanel>(
            [this](const juce::String& uid)
            { sendActionMessage(actionmessage::make("CLICK", actionmessage::askAgain(uid))); });
        addAndMakeVisible(acceptedCopies.get());
    }
    acceptedCopies->setEntries(entries);
    resized();
}

void SignatureView::setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                                     const juce::StringArray& tooltips)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::TextButton* buttons[] = { acceptButton.get(), refuseButton.get(), skipButton.get() };
    // Only three buttons: extra entries are ignored. Example: ids {"A", "B"} and states {1, 0}
    // enable button 0, show button 1 greyed and hide button 2, which keeps its old name.
    for (int k = 0; k < 3; ++k)
    {
        auto* button = buttons[k];
        if (k < ids.size())
        {
            button->setName(ids[k]);
            // The id itself serves as the translation key for the button text.
            button->setButtonText(TRANS(ids[k]));
        }
        if (k < states.size())
        {
            button->setVisible(states[k] >= 0);
            button->setEnabled(states[k] >= 1);
        }
        else
            button->setVisible(false);
        // Cleared first so a button with no tooltip entry loses the previous one.
        button->setTooltip(juce::String());
        if (k < tooltips.size())
            button->setTooltip(tooltips[k]);
    }
}

void SignatureView::setInfoText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fullInfoText = text;
    showFittedInfo();
}

void SignatureView::showFittedInfo()
{
    const auto font = infoText->getFont();
    // Room is the editor width minus its border, indent and edge space; before the first layout it
    // can be zero or less, and the whole text is then shown.
    const int room =
        infoText->getWidth() - infoText->getBorder().getLeftAndRight() - infoText->getLeftIndent() - infoEdgeSpace;
    auto shown = fullInfoText;
    // A line too long for its place keeps its start (the time, the document) and loses its end.
    if (room > 0 && font.getStringWidthFloat(shown) > float(room))
    {
        const juce::String ellipsis = juce::String::fromUTF8("\xE2\x80\xA6");
        int fits = 0;
        int tooLong = shown.length();
        // Binary search for the longest prefix that, end-trimmed and followed by the ellipsis,
        // fits: fits always names a length that fits (0 by assumption) and tooLong one that does
        // not. For 40 characters with room for about 25, middle 20 fits, 30 does not, 25 fits, and
        // so on until the two are adjacent.
        while (tooLong - fits > 1)
        {
            const int middle = (fits + tooLong) / 2;
            if (font.getStringWidthFloat(shown.substring(0, middle).trimEnd() + ellipsis) <= float(room))
                fits = middle;
            else
                tooLong = middle;
        }
        // With fits at 0 only the ellipsis is shown.
        shown = shown.substring(0, fits).trimEnd() + ellipsis;
    }
    infoText->setText(shown, false);
    // The tooltip carries the whole text only when it was cut.
    infoText->setTooltip(shown == fullInfoText ? juce::String() : fullInfoText);
    // Scrolled to its start, whatever was shown before.
    infoText->setCaretPosition(0);
}

void SignatureView::deleteListBoxes()
{
    // The view owns the list boxes; the safe pointers only say whether they still exist.
    delete signatures.getComponent();
    delete incomingDocs.getComponent();
}
