#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

class AppController;
class PdfRendering;
class TextRendering;
class FileRendering;
namespace kvpdf
{
class PdfDocument;
}

/**
    The Document tab: shows the open document's content in a scrolling area
    as PDF pages, as text or as an attached-file box, with page navigation,
    Import and Export, three action buttons whose ids the controller sets and
    a one-line title. It reaches the controller only through action messages
    (and the change messages of its text rendering).

    At most one rendering is recorded; the viewport owns whatever it shows, and
    with none recorded it shows a placeholder text rendering that counts as
    no content. The operations marked "locked" take the message-manager lock,
    so that the controller's worker may call them; the others belong to the
    message thread.
*/
class KvDocView : public juce::Component,
                  public juce::ActionBroadcaster,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener
{
public:
    /** Registers itself as the controller's Document view (the controller may be none in tests). */
    explicit KvDocView(AppController* controller);
    ~KvDocView() override;

    /** Locked: shows the decrypted content of the open document (PDF, text, attached file or an error text). */
    void showContent(const std::string& content);
    /**
        Locked: imports a file as the content of a new document (.pdf, .txt, anything else as a file).
        False when it failed: the user was told why and the view keeps what it showed.
    */
    bool importFile(const juce::String& path);

    void showText(const std::string& utf8Text, bool editable);
    void showPdfContent(const std::string& pdfBytes);
    void newTextDocument();

    std::string getContentBytes() const;
    juce::String getContentName() const;
    juce::String getSourceFileName() const;
    bool hasPdfContent() const { return pdfRendering != nullptr; }
    bool hasTextContent() const { return textRendering != nullptr; }

    /** Keeps the path resolved against the working directory, as a full path. */
    void setTitlePath(const juce::String& path);
    /** Locked. */
    void setInfoText(const juce::String& text);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly; }
    /** Locked. */
    void setImportButtonState(bool enabled);
    void setOverlay(const juce::String& text, const juce::String& detail);
    /**
        Locked. Entry k of each list concerns "SAVE", "CANCEL", "SAVEAS" in turn:
        the id renames the button (its text is the id translated), a missing
        state hides it, below 0 hidden, 0 greyed, 1 and above enabled; every
        tooltip is cleared and then set from the list.
    */
    void setActionButtons(const juce::StringArray& ids, const juce::Array<int>& states,
                          const juce::StringArray& tooltips);

    PdfRendering* getPdfRendering() const { return pdfRendering; }
    TextRendering* getTextRendering() const { return textRendering; }
    FileRendering* getFileRendering() const { return fileRendering; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    /** Also called by the PDF rendering after each page change of its own. */
    void childrenChanged() override;

private:
    bool loadPdf(const juce::String& path);
    bool loadText(const juce::String& path);
    bool loadOtherFile(const juce::String& path);

    /** Releases the current rendering and all three pointers, then shows the given one (owned by the viewport). */
    void installRendering(juce::Component* rendering);
    /** Shows the document's pages (its first one current) with the page controls and Export; the title is the caller's.
     */
    void installPdfRendering(std::unique_ptr<kvpdf::PdfDocument> document, int pageCount);
    void installPlaceholder();
    void fallBackToPlaceholder();
    bool reportMissingFile(const juce::String& path);
    void fillPageCombo(int pageCount);
    void setPageControlsVisible(bool visible);
    void relayout();

    juce::String titlePath;
    PdfRendering* pdfRendering = nullptr;
    TextRendering* textRendering = nullptr;
    FileRendering* fileRendering = nullptr;
    AppController* controller;
    bool readOnly = true;

    juce::Label titleChip { "titleChip" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextEditor docTitle { "doc_title" };
    juce::Label pageNumberLabel { "page_nb_label" };
    juce::Viewport mainViewport { "main_viewport" };
    juce::TextButton firstPageButton { "first_pg" };
    juce::TextButton lastPageButton { "last_pg" };
    juce::TextButton cancelButton { "CANCEL" };
    juce::ComboBox pageCombo { "pageCombo" };
    juce::TextButton importButton { "importButton" };
    juce::TextButton exportButton { "exportButton" };
    juce::TextButton saveAsButton { "SAVEAS" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KvDocView)
};
