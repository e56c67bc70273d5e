/*
 * Shows one page of an owned PDF document at a time inside a scrolling viewport, which it finds as
 * its grandparent. Each paint renders the current page and resizes the component through fitTo to
 * the page plus a 2-pixel margin on each side, widened to fill the viewport, then outlines any
 * drag selection. Page Up, Page Down and the mouse wheel turn the page only once the view has
 * reached the page's end. Every turn ends in pageTurned, which resets the wheel counters and drops
 * the next wheel event, and goToPage and wheel turns also notify the view above the viewport.
 */
#include "views/document/PdfRendering.h"

#include "app/pdf/PdfDocument.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{
// Halves to even, as the default rounding mode does.
float roundToPixel(float value)
{
    // For example, 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2.
    return std::nearbyint(value);
}
} // namespace

PdfRendering::PdfRendering()
{
    setName("PdfRendering");
    // Focus is wanted so that Page Up and Page Down reach keyPressed; 600 by 600 holds until a
    // document or the first paint sizes it.
    setWantsKeyboardFocus(true);
    setSize(600, 600);
}

PdfRendering::~PdfRendering() = default;

void PdfRendering::setDocument(std::unique_ptr<kvpdf::PdfDocument> newDocument)
{
    // A null document leaves the current one, its size and the wheel counters untouched.
    if (newDocument == nullptr)
        return;
    document = std::move(newDocument);
    // This is the image size without the 4-pixel margin; the next paint refits it through fitTo.
    setSize(document->getImageWidth(), document->getImageHeight());
    // Ticks counted against the old document must not turn a page of the new one.
    downwardTicks = 0;
    upwardTicks = 0;
}

int PdfRendering::getNumPages() const
{
    return document != nullptr ? document->getPageCount() : 0;
}

int PdfRendering::getCurrentPage() const
{
    return document != nullptr ? document->getCurrentPage() : 0;
}

juce::Viewport* PdfRendering::findViewport() const
{
    auto* holder = getParentComponent();
    // The rendering sits in the viewport's content holder, so the viewport is its grandparent; the
    // result is null until the rendering is placed there.
    return holder != nullptr ? dynamic_cast<juce::Viewport*>(holder->getParentComponent()) : nullptr;
}

void PdfRendering::notifyView()
{
    // childrenChanged serves only as a notification to the view above the viewport; no child is
    // added or removed.
    if (auto* viewport = findViewport())
        if (auto* view = viewport->getParentComponent())
            view->childrenChanged();
}

void PdfRendering::pageTurned()
{
    downwardTicks = 0;
    upwardTicks = 0;
    // Ignoring the next wheel event keeps a wheel movement still under way from scrolling or
    // turning the page just shown.
    skipNextWheelEvent = true;
}

void PdfRendering::goToPage(int pageNumber)
{
    if (document == nullptr)
        return;
    document->setCurrentPage(pageNumber);
    auto* viewport = findViewport();
    // The view goes back to the top of the new page and keeps its horizontal scroll.
    if (viewport != nullptr && viewport->getViewedComponent() != nullptr)
        viewport->setViewPosition(viewport->getViewPositionX(), 0);
    pageTurned();
    notifyView();
    if (viewport != nullptr)
        viewport->repaint();
}

void PdfRendering::fitToView()
{
    // Without a rendered image the target is 0 by 0, which fitTo still widens to fill the
    // viewport.
    const bool rendered = document != nullptr && document->getImageWidth() > 0;
    // The 4 adds the 2-pixel margin that paint leaves on each side of the page image.
    fitTo(rendered ? document->getImageWidth() + 4 : 0, rendered ? document->getImageHeight() + 4 : 0);
}

void PdfRendering::fitTo(int pageWidth, int pageHeight)
{
    int width = pageWidth;
    int height = pageHeight;
    if (auto* viewport = findViewport())
    {
        // Sized to the visible area alone, the rendering would keep the width it had without the vertical
        // bar, and that bar's arrival would then bring a horizontal one under a page that fits.
        const int bar = viewport->getScrollBarThickness();
        const int roomWidth = viewport->getWidth();
        const int roomHeight = viewport->getHeight();
        // Example with a 500 by 400 viewport and 8-pixel bars: a 600 by 395 page needs a
        // horizontal bar (600 > 500), which leaves 392 of height, so it needs a vertical one too;
        // the size becomes max(600, 492) by max(395, 392), that is 600 by 395.
        bool verticalBar = pageHeight > roomHeight;
        const bool horizontalBar = pageWidth > roomWidth - (verticalBar ? bar : 0);
        verticalBar = verticalBar || (horizontalBar && pageHeight > roomHeight - bar);
        // A 495 by 390 page needs no bar and is stretched to the whole 500 by 400 viewport.
        width = std::max(pageWidth, roomWidth - (verticalBar ? bar : 0));
        height = std::max(pageHeight, roomHeight - (horizontalBar ? bar : 0));
    }
    // laidOutHeight is what keyPressed and mouseWheelMove measure the page's bottom against.
    laidOutWidth = width;
    laidOutHeight = height;
    // paint calls fitTo on every repaint, so only a real change resizes.
    if (width != getWidth() || height != getHeight())
        setSize(width, height);
}

void PdfRendering::setOverlay(const juce::String&, const juce::String&) {}

void PdfRendering::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff436170));
    if (document != nullptr)
    {
        try
        {
            // An exception thrown while rendering lands in the catch below and is written where
            // the page would be.
            const juce::Image& page = document->renderCurrentPage();
            // Refitting on each paint makes the size follow the page just rendered, whose
            // dimensions can differ from the previous page's.
            fitTo(page.getWidth() + 4, page.getHeight() + 4);
            if (page.isValid())
                g.drawImageAt(page, 2, 2);
            // Taking the focus once visible lets the Page keys work without a click first.
            if (isShowing() && !hasKeyboardFocus(false))
                grabKeyboardFocus();
        }
        catch (const std::exception& failure)
        {
            // The page cannot be drawn: say so where it would have been.
            g.setColour(juce::Colours::white);
            g.setFont(16.0f);
            g.drawFittedText(juce::String::fromUTF8(failure.what()), getLocalBounds().reduced(12),
                             juce::Justification::topLeft, 4);
        }
    }
    // mouseUp zeroes the size, so only a rectangle being dragged is outlined.
    if (selection.getWidth() > 0.0f && selection.getHeight() > 0.0f)
    {
        g.setColour(juce::Colour(0xffff0000));
        g.drawRect(selection, 1.0f);
    }
}

void PdfRendering::resized() {}

bool PdfRendering::keyPressed(const juce::KeyPress& key)
{
    auto* viewport = findViewport();
    // Returning false passes the key on, so the viewport can scroll with it.
    if (document == nullptr || viewport == nullptr)
        return false;
    const int current = document->getCurrentPage();
    const int viewY = viewport->getViewPositionY();
    const int viewHeight = viewport->getViewHeight();
    if (key.getKeyCode() == juce::KeyPress::pageDownKey)
    {
        // Page Down scrolls normally until the view's bottom is within 2 pixels of the laid-out
        // bottom, and turns only if a next page exists. With laidOutHeight 1000 and a view 400
        // high, viewY 598 gives 2 and turns, while viewY 500 gives 100 and does not.
        if (laidOutHeight - viewY - viewHeight > 2 || current >= document->getPageCount())
            return false;
        document->setCurrentPage(current + 1);
        viewport->setViewPosition(viewport->getViewPositionX(), 0);
    }
    else if (key.getKeyCode() == juce::KeyPress::pageUpKey)
    {
        // Page Up turns only at the top (viewY at most 2) and never below page 1, so pages count
        // from 1.
        if (viewY > 2 || current < 2)
            return false;
        document->setCurrentPage(current - 1);
        // The previous page opens at its bottom as laidOutHeight gives it, clamped to 0 for a page
        // shorter than the view.
        viewport->setViewPosition(viewport->getViewPositionX(), std::max(0, laidOutHeight - viewHeight));
    }
    else
    {
        return false;
    }
    pageTurned();
    return true;
}

void PdfRendering::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (skipNextWheelEvent)
    {
        skipNextWheelEvent = false;
        return;
    }
    auto* viewport = findViewport();
    if (viewport == nullptr)
        return;
    // The viewport does the scrolling itself; the event's coordinates are converted to its own.
    viewport->mouseWheelMove(event.getEventRelativeTo(viewport), wheel);

    // When the page is shorter than the view nothing can scroll, so every tick is counted at once.
    if (laidOutHeight >= viewport->getViewHeight())
    {
        const int centre = viewport->getViewPositionY() + viewport->getViewHeight() / 2;
        // An unchanged centre means the scroll no longer moves the view, so this tick counts
        // toward a turn; any movement clears both counters.
        if (centre != lastVisibleCentre)
        {
            // The view is still moving.
            lastVisibleCentre = centre;
            downwardTicks = 0;
            upwardTicks = 0;
            return;
        }
    }
    // A negative deltaY is a downward step; any other value counts upward.
    if (wheel.deltaY < 0.0f)
        ++downwardTicks;
    else
        ++upwardTicks;

    if (document == nullptr)
        return;
    const int current = document->getCurrentPage();
    int target = 0;
    // Downward ticks win when both counters have reached 2.
    if (downwardTicks >= 2)
    {
        if (current >= document->getPageCount())
            return;
        // target stays 0, so the next page opens at its top.
        document->setCurrentPage(current + 1);
    }
    else if (upwardTicks >= 2 && current >= 2)
    {
        document->setCurrentPage(current - 1);
        target = std::max(0, laidOutHeight - viewport->getViewHeight());
    }
    else
    {
        return;
    }
    viewport->setViewPosition(viewport->getViewPositionX(), target);
    pageTurned();
    notifyView();
}

void PdfRendering::mouseDown(const juce::MouseEvent&)
{
    selection = {};
    repaint();
}

void PdfRendering::mouseDrag(const juce::MouseEvent& event)
{
    // Example: pressed at (10.4, 20.6) and now at (30.5, 25.0) gives x 10, y 21, width 20 and
    // height 4.
    const auto start = event.mouseDownPosition;
    const auto now = event.position;
    selection = { roundToPixel(start.x), roundToPixel(start.y), roundToPixel(now.x - start.x),
                  roundToPixel(now.y - start.y) };
    repaint();
}

void PdfRendering::mouseUp(const juce::MouseEvent&)
{
    // The position is kept but the size is zeroed, which stops paint from outlining it.
    selection = selection.withSize(0.0f, 0.0f);
    repaint();
}
