/*
 * Shows the open document's content in a scrolling viewport through one of three renderings, and
 * routes the view's buttons and page box. showContent chooses the rendering in this order: a
 * functional document type beginning with "file:", then the "%PDF-" marker, then the plain-text
 * test, and otherwise an error text. Every show path goes through installRendering, which clears
 * all three rendering pointers before the viewport deletes the old component; the caller then
 * records the new one in exactly one pointer and calls relayout. Getters such as getContentBytes
 * read back from whichever pointer is set, PDF first, so the placeholder, recorded in none, yields
 * no content. Action buttons reach the controller as action messages, while the page buttons, the
 * page box and childrenChanged drive and follow the PDF rendering.
 */
#include "views/document/KvDocView.h"

#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "app/pdf/PdfDocument.h"
#include "model/base/Utf8Codec.h"
#include "services/parser/DocumentCopy.h"
#include "views/document/FileRendering.h"
#include "views/document/PdfRendering.h"
#include "views/document/TextRendering.h"
#include "views/look/CutText.h"

#include <exception>
#include <memory>

namespace
{
// Background of both the title chip and the title line.
const juce::Colour greyBackground(0xffe2e2e2);

bool startsWithPdfMarker(const std::string& content)
{
    // Content shorter than five bytes fails the compare, so only a full "%PDF-" prefix selects the
    // PDF path.
    return content.compare(0, 5, "%PDF-") == 0 && content.size() >= 5;
}

// Tab, line feed, carriage return, printable ASCII and any byte above 127.
bool isPlainText(const std::string& content)
{
    // A single byte such as 0 or 27 rejects the whole content; UTF-8 multibyte sequences pass
    // because all their bytes are above 127, and empty content passes.
    for (const unsigned char byte : content)
        if (byte < 32 && byte != 9 && byte != 10 && byte != 13)
            return false;
    return true;
}

void styleChipLabel(juce::Label& label, juce::Justification justification)
{
    label.setFont(juce::Font(15.0f).withTypefaceStyle("Regular"));
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
}
} // namespace

KvDocView::KvDocView(AppController* controllerToUse) : controller(controllerToUse)
{
    setName("KvDocView");

    styleChipLabel(titleChip, juce::Justification::centredLeft);
    titleChip.setColour(juce::Label::backgroundColourId, greyBackground);
    titleChip.setColour(juce::Label::outlineColourId, greyBackground);
    addAndMakeVisible(titleChip);

    saveButton.setButtonText(TRANS("Save & Close"));
    addAndMakeVisible(saveButton);

    docTitle.setMultiLine(false);
    docTitle.setReadOnly(true);
    docTitle.setCaretVisible(false);
    docTitle.setPopupMenuEnabled(false);
    docTitle.setColour(juce::TextEditor::textColourId, juce::Colour(0xff000000));
    docTitle.setColour(juce::TextEditor::backgroundColourId, greyBackground);
    docTitle.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
    docTitle.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff7a1c1c));
    docTitle.setText(TRANS("-- no document --"), juce::dontSendNotification);
    addAndMakeVisible(docTitle);

    pageNumberLabel.setText(juce::String::fromUTF8("page N\xc2\xb0"), juce::dontSendNotification);
    styleChipLabel(pageNumberLabel, juce::Justification::centredRight);
    pageNumberLabel.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    addAndMakeVisible(pageNumberLabel);

    addAndMakeVisible(mainViewport);

    firstPageButton.setButtonText(TRANS("<<"));
    firstPageButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    addAndMakeVisible(firstPageButton);

    lastPageButton.setButtonText(TRANS(">>"));
    lastPageButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    addAndMakeVisible(lastPageButton);

    cancelButton.setButtonText(TRANS("Cancel"));
    addAndMakeVisible(cancelButton);

    pageCombo.setEditableText(true);
    pageCombo.setJustificationType(juce::Justification::centredLeft);
    pageCombo.setTextWhenNothingSelected(TRANS("1"));
    pageCombo.setTextWhenNoChoicesAvailable(TRANS("(no choices)"));
    pageCombo.addItem(TRANS("1"), 1);
    addAndMakeVisible(pageCombo);

    importButton.setButtonText(TRANS("Import"));
    importButton.setTooltip(TRANS("Import content from a .PDF or .txt file"));
    importButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    addAndMakeVisible(importButton);

    exportButton.setButtonText(TRANS("Export"));
    exportButton.setTooltip(TRANS("Export this content to a plain PDF/A file"));
    exportButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    exportButton.setEnabled(false);
    addAndMakeVisible(exportButton);

    saveAsButton.setButtonText(TRANS("Save as ..."));
    addAndMakeVisible(saveAsButton);

    for (auto* button :
         { &saveButton, &firstPageButton, &lastPageButton, &cancelButton, &importButton, &exportButton, &saveAsButton })
        button->addListener(this);
    pageCombo.addListener(this);

    // Without a controller, as in tests, the view neither registers itself nor has a listener for
    // its action messages.
    if (controller != nullptr)
    {
        controller->views.docView = this;
        addActionListener(controller);
    }
    // A placeholder goes in before the first layout so the viewport is never empty; the page
    // controls stay hidden until a PDF is shown.
    installPlaceholder();
    setSize(800, 600);
    setPageControlsVisible(false);
}

KvDocView::~KvDocView()
{
    // Unregisters only while it is still the registered view, so a newer view that replaced it
    // keeps its place.
    if (controller != nullptr)
    {
        removeActionListener(controller);
        if (controller->views.docView == this)
            controller->views.docView = nullptr;
    }
    // The raw pointers are cleared before the viewport deletes the rendering it owns.
    pdfRendering = nullptr;
    textRendering = nullptr;
    fileRendering = nullptr;
    mainViewport.setViewedComponent(nullptr, true);
}

void KvDocView::installRendering(juce::Component* rendering)
{
    // No pointer may outlive the rendering that the viewport deletes here.
    pdfRendering = nullptr;
    textRendering = nullptr;
    fileRendering = nullptr;
    // Passing true hands ownership to the viewport, which deletes the component it was showing
    // once that component is replaced.
    mainViewport.setViewedComponent(rendering, true);
}

void KvDocView::installPdfRendering(std::unique_ptr<kvpdf::PdfDocument> document, int pageCount)
{
    auto* rendering = new PdfRendering();
    // Installing first and recording afterwards matters: installRendering clears pdfRendering, so
    // the reverse order would lose the pointer.
    installRendering(rendering);
    pdfRendering = rendering;
    rendering->setDocument(std::move(document));

    exportButton.setEnabled(true);
    fillPageCombo(pageCount);
    setPageControlsVisible(true);
}

void KvDocView::installPlaceholder()
{
    // The placeholder is recorded in no pointer, so hasTextContent stays false and getContentBytes
    // returns nothing for it.
    installRendering(new TextRendering(nullptr));
}

void KvDocView::fallBackToPlaceholder()
{
    installPlaceholder();
    relayout();
}

void KvDocView::relayout()
{
    // Running the layout again sizes a freshly installed rendering to the viewport.
    resized();
}

void KvDocView::setPageControlsVisible(bool visible)
{
    for (juce::Component* control :
         { static_cast<juce::Component*>(&firstPageButton), static_cast<juce::Component*>(&pageCombo),
           static_cast<juce::Component*>(&lastPageButton), static_cast<juce::Component*>(&pageNumberLabel) })
        control->setVisible(visible);
}

void KvDocView::fillPageCombo(int pageCount)
{
    // Cleared without notification so comboBoxChanged does not fire; item ids equal page numbers,
    // which lets childrenChanged select by page. A count of 0 leaves the box empty.
    pageCombo.clear(juce::dontSendNotification);
    for (int page = 1; page <= pageCount; ++page)
        pageCombo.addItem(juce::String(page), page);
}

void KvDocView::showContent(const std::string& content)
{
    // The assertion holds on the message thread or under the message-manager lock that callers of
    // the locked operations take.
    JUCE_ASSERT_MESSAGE_THREAD
    if (content.empty())
    {
        showText(TRANS("Error! document is empty!!!").toStdString(), false);
        // showText enables Export, so it is disabled again afterwards for the error text.
        exportButton.setEnabled(false);
        return;
    }

    bool fileShown = false;
    const auto copy = controller != nullptr ? controller->document.copy() : nullptr;
    if (copy != nullptr)
    {
        const auto type = kvutils::toUtf8(copy->getFunctionalDocumentType());
        // The length must exceed five so that a bare "file:" without a name falls through to the
        // byte checks; "file:notes.docx" yields the name "notes.docx".
        if (type.size() > 5 && type.compare(0, 5, "file:") == 0)
        {
            const auto fileName = juce::String::fromUTF8(type.c_str() + 5, static_cast<int>(type.size() - 5));
            auto* rendering = new FileRendering(controller);
            installRendering(rendering);
            fileRendering = rendering;
            rendering->setBytes(content);
            // showFileInfo counts the bytes just set, so setBytes must precede it.
            rendering->showFileInfo(fileName);
            exportButton.setEnabled(true);
            setPageControlsVisible(false);
            setTitlePath(fileName);
            relayout();
            fileShown = true;
        }
    }

    if (!fileShown)
    {
        // A PDF marker wins even when every byte would also pass the plain-text test.
        if (startsWithPdfMarker(content))
        {
            showPdfContent(content);
        }
        else if (isPlainText(content))
        {
            showText(content, false);
        }
        else
        {
            showText(TRANS("Error! document has invalid syntax, neither PDF, neither plain unformatted text!!!")
                         .toStdString(),
                     false);
            exportButton.setEnabled(false);
            // Returns before the read-only step, leaving readOnly as showText set it.
            return;
        }
    }

    // Content shown here is never editable, and a text rendering also receives the flag.
    readOnly = true;
    if (textRendering != nullptr)
        textRendering->setReadOnly(true);
}

void KvDocView::showPdfContent(const std::string& pdfBytes)
{
    auto document = std::make_unique<kvpdf::PdfDocument>(std::make_shared<std::string>(pdfBytes));
    int pageCount = 0;
    juce::String failure;
    // An unreadable PDF surfaces as an exception from getPageCount, and its message becomes the
    // alert text.
    try
    {
        pageCount = document->getPageCount();
    }
    catch (const std::exception& error)
    {
        failure = juce::String::fromUTF8(error.what());
    }
    if (failure.isNotEmpty())
    {
        // The placeholder replaces whatever was shown before the modal alert, so the view does not
        // keep the previous content.
        fallBackToPlaceholder();
        juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::WarningIcon, TRANS("PDF Content Load Error"),
                                          failure, TRANS("OK"));
        document.reset();
        exportButton.setEnabled(false);
        return;
    }
    // Page 1 is made current before the rendering takes ownership of the document.
    document->setCurrentPage(1);
    installPdfRendering(std::move(document), pageCount);
    setTitlePath({});
    relayout();
}

void KvDocView::showText(const std::string& utf8Text, bool editable)
{
    auto* rendering = new TextRendering(controller);
    installRendering(rendering);
    textRendering = rendering;
    rendering->setText(juce::String::fromUTF8(utf8Text.data(), static_cast<int>(utf8Text.size())), editable);

    // readOnly follows the flag, and Export is enabled for any text, error texts included, until
    // the caller disables it again.
    readOnly = !editable;
    exportButton.setEnabled(true);
    setPageControlsVisible(false);
    setTitlePath({});
    relayout();
}

void KvDocView::newTextDocument()
{
    installPlaceholder();
    // Cleared directly rather than through setTitlePath, so the name stays empty.
    titlePath.clear();
    importButton.setEnabled(true);
    exportButton.setEnabled(false);
    readOnly = true;
    relayout();
}

std::string KvDocView::getContentBytes() const
{
    // PDF is checked first; its bytes come from the document's shared buffer, and a missing
    // document or buffer gives empty content.
    if (pdfRendering != nullptr)
    {
        if (auto* document = pdfRendering->getDocument())
            if (auto bytes = document->getBytes())
                return *bytes;
        return {};
    }
    if (textRendering != nullptr)
        return textRendering->getText().toStdString();
    if (fileRendering != nullptr)
        return fileRendering->getBytes();
    return {};
}

juce::String KvDocView::getContentName() const
{
    if (fileRendering != nullptr)
        return fileRendering->getFileName();
    // The last path component: "/home/u/a.txt" gives "a.txt".
    if (titlePath.isNotEmpty())
        return titlePath.fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false);
    return titlePath;
}

juce::String KvDocView::getSourceFileName() const
{
    return titlePath;
}

void KvDocView::setTitlePath(const juce::String& path)
{
    // A relative "a.txt" with working directory "/w" becomes "/w/a.txt"; an absolute path stays as
    // it is.
    titlePath = juce::File::getCurrentWorkingDirectory().getChildFile(path).getFullPathName();
}

void KvDocView::setInfoText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    docTitle.setText(text, juce::dontSendNotification);
    // A line too long for its place keeps its start in sight, and is whole in its tooltip.
    docTitle.setCaretPosition(0);
    docTitle.setTooltip(wholeTextWhenCut(docTitle));
}

void KvDocView::setReadOnly(bool flag)
{
    // Only a text rendering can be edited, so only it is told.
    readOnly = flag;
    if (textRendering != nullptr)
        textRendering->setReadOnly(flag);
}

void KvDocView::setImportButtonState(bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    importButton.setEnabled(enabled);
}

void KvDocView::setOverlay(const juce::String& text, const juce::String& detail)
{
    // A file rendering has no overlay; only PDF and text renderings receive it.
    if (pdfRendering != nullptr)
        pdfRendering->setOverlay(text, detail);
    if (textRendering != nullptr)
        textRendering->setOverlay(text, detail);
}

void KvDocView::setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                                 const juce::StringArray& tooltips)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::TextButton* buttons[] = { &saveButton, &cancelButton, &saveAsButton };
    // For example, ids {"SAVE","CANCEL"} with states {1,0} leave Save enabled and Cancel shown but
    // greyed; Save as is hidden because its state is missing, and its name and text stay as they
    // were.
    for (int k = 0; k < 3; ++k)
    {
        auto& button = *buttons[k];
        if (k < ids.size())
        {
            // The name is what buttonClicked sends, so the controller receives the id it set.
            button.setName(ids[k]);
            button.setButtonText(TRANS(ids[k]));
        }
        if (k >= states.size())
        {
            button.setVisible(false);
        }
        else
        {
            button.setVisible(states[k] >= 0);
            button.setEnabled(states[k] >= 1);
        }
        // Cleared first so that a shorter tooltip list also removes stale tooltips.
        button.setTooltip({});
        if (k < tooltips.size())
            button.setTooltip(tooltips[k]);
    }
}

void KvDocView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfffff8f0));
}

void KvDocView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Controls are placed from both edges: at width 800 the title line ends at x=656, where the
    // chip starts, and Export (664) and Import (724) lie on top of the chip, which was added
    // earlier.
    titleChip.setBounds(w - 144, 40, 136, 24);
    saveButton.setBounds(8, 8, 132, 24);
    docTitle.setBounds(8, 40, w - 152, 24);
    docTitle.setTooltip(wholeTextWhenCut(docTitle));
    pageNumberLabel.setBounds(w - 222, 8, 64, 24);
    mainViewport.setBounds(8, 72, w - 17, h - 83);
    firstPageButton.setBounds(w - 149, 8, 30, 24);
    lastPageButton.setBounds(w - 53, 8, 30, 24);
    cancelButton.setBounds(148, 8, 132, 24);
    pageCombo.setBounds(w - 119, 8, 66, 24);
    importButton.setBounds(w - 76, 40, 60, 24);
    exportButton.setBounds(w - 136, 40, 60, 24);
    saveAsButton.setBounds(288, 8, 132, 24);
    // A PDF rendering sizes itself to the view; any other rendering is stretched to the viewport's
    // visible area.
    if (pdfRendering != nullptr)
        pdfRendering->fitToView();
    else if (auto* rendering = mainViewport.getViewedComponent())
        rendering->setSize(mainViewport.getMaximumVisibleWidth(), mainViewport.getMaximumVisibleHeight());
}

void KvDocView::buttonClicked(juce::Button* button)
{
    // Action buttons send their current name, so the controller receives the ids set by
    // setActionButtons; the page buttons act only while a PDF is shown.
    if (button == &saveButton || button == &cancelButton || button == &saveAsButton)
        sendActionMessage(actionmessage::make("CLICK", button->getName()));
    else if (button == &importButton)
        sendActionMessage(actionmessage::make("CLICK", "av_Import"));
    else if (button == &exportButton)
        sendActionMessage(actionmessage::make("CLICK", "av_Export"));
    else if (button == &firstPageButton && pdfRendering != nullptr)
        pdfRendering->goToPage(1);
    else if (button == &lastPageButton && pdfRendering != nullptr)
        pdfRendering->goToPage(pdfRendering->getNumPages());
}

void KvDocView::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != &pageCombo)
        return;
    const auto text = pageCombo.getText();
    const int page = text.getIntValue();
    // Typed text must be digits within 1 to the page count: with 5 pages, "3" goes to page 3,
    // while "0", "7" or "2a" (whose int value is 2) only beeps.
    if (text.isNotEmpty() && text.containsOnly("0123456789") && page > 0 && pdfRendering != nullptr &&
        page <= pdfRendering->getNumPages())
        pdfRendering->goToPage(page);
    else
        getLookAndFeel().playAlertSound();
}

void KvDocView::childrenChanged()
{
    if (pdfRendering == nullptr)
        return;
    // The asynchronous notification later reaches comboBoxChanged, which sends the rendering to
    // the page it already shows.
    pageCombo.setSelectedId(pdfRendering->getCurrentPage(), juce::sendNotificationAsync);
    pageCombo.repaint();
}
