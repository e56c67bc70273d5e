#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kvpdf
{
class PdfDocument;
}

/**
    PDF content in the Document view's scrolling area, one page at a time. It
    owns its document and draws the current page image (rendered once per
    page visit); Page Up / Page Down at the ends of a page and two extra
    wheel steps once the view stops moving turn the page; a drag draws a
    selection rectangle that nothing reads. Its grandparent is the viewport,
    whose parent is the Document view. Message thread only.
*/
class PdfRendering : public juce::Component
{
public:
    PdfRendering();
    ~PdfRendering() override;

    /** Takes the document (ignored when none), deleting the previous one. */
    void setDocument(std::unique_ptr<kvpdf::PdfDocument> newDocument);
    kvpdf::PdfDocument* getDocument() const { return document.get(); }

    int getNumPages() const;
    int getCurrentPage() const;
    /** Goes to page n (an invalid or equal page changes nothing), shows its top and tells the view. */
    void goToPage(int pageNumber);
    /** Kept for the view's interface: the rendering shows no overlay. */
    void setOverlay(const juce::String& text, const juce::String& detail);

    /** Takes the size of the page plus its 2-pixel margins, widened to the room the view leaves beside the
        scroll bars that page needs: the background fills the view, and a page as narrow as the view brings
        no horizontal bar (nor one as short as the view a vertical bar). */
    void fitToView();

    /** The rectangle being dragged, in component coordinates. */
    juce::Rectangle<float> getSelection() const { return selection; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    juce::Viewport* findViewport() const;
    void fitTo(int pageWidth, int pageHeight);
    void notifyView();
    void pageTurned();

    std::unique_ptr<kvpdf::PdfDocument> document;
    int laidOutHeight = 0;
    int laidOutWidth = 0;
    juce::Rectangle<float> selection;
    int lastVisibleCentre = 0;
    int downwardTicks = 0;
    int upwardTicks = 0;
    bool skipNextWheelEvent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PdfRendering)
};
