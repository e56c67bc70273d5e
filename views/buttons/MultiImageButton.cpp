/*
 * Draws one image of a list on an image button and moves through the list by click, by index or on
 * a timer. currentIndex is the state all of these share. clicked and the sequencer's ticks advance
 * it, setImageIndex sets it and stops the sequencer, and paintButton and hitTest read the shown
 * image through getCurrentImage. paintButton records where it drew the image in imageBounds.
 * hitTest uses that rectangle to map the mouse to an image pixel, so hit testing follows the last
 * paint.
 */
#include "views/buttons/MultiImageButton.h"

namespace juce
{

MultiImageButton::ImageSequencer::ImageSequencer(MultiImageButton& owner, const Array<int>& indicesToShow)
    : button(&owner), indices(indicesToShow)
{
}

// position starts at -1, so the first tick shows indices[0], and it wraps after the last entry.
// Example: indices {2, 0} show image 2, then 0, then 2 again. An index outside the button's images
// leaves the image unchanged, but the position still advances.
void MultiImageButton::ImageSequencer::timerCallback()
{
    if (indices.isEmpty())
        return;

    ++position;
    if (position >= indices.size())
        position = 0;

    const int index = indices[position];
    if (index >= 0 && index < button->images.size())
    {
        button->currentIndex = index;
        button->repaint();
    }
}

MultiImageButton::MultiImageButton(const String& buttonName) : ImageButton(buttonName) {}

// Destroys the sequencer, whose timer stops with it, before the button's other members go.
MultiImageButton::~MultiImageButton()
{
    sequencer.reset();
}

void MultiImageButton::setImages(bool, bool, bool, const Array<Image>& newImages, float imageOpacityWhenNormal,
                                 Colour overlayColourWhenNormal, float imageOpacityWhenOver,
                                 Colour overlayColourWhenOver, float imageOpacityWhenDown, Colour overlayColourWhenDown,
                                 float hitTestAlphaThreshold)
{
    images = newImages;
    tooltips.clear();
    currentIndex = 0;

    normalOpacity = imageOpacityWhenNormal;
    normalOverlay = overlayColourWhenNormal;
    overOpacity = imageOpacityWhenOver;
    overOverlay = overlayColourWhenOver;
    downOpacity = imageOpacityWhenDown;
    downOverlay = overlayColourWhenDown;

    scaleImageToFit = true;
    preserveProportions = false;
    // Maps the 0 to 1 threshold to a byte, clamped to 0 to 255. Example: 0.2 gives 51. 1.0 gives
    // 255, which no alpha exceeds, so then no pixel of a shown image takes the mouse.
    alphaThreshold = (uint8)jlimit(0, 255, roundToInt(255.0f * hitTestAlphaThreshold));
    repaint();
}

void MultiImageButton::setImageTooltips(const StringArray& newTooltips)
{
    tooltips = newTooltips;
    showTooltipOfCurrentImage();
}

void MultiImageButton::setImageIndex(int index)
{
    if (sequencer != nullptr)
        sequencer->stopTimer();

    if (index >= 0 && index < images.size())
        currentIndex = index;

    repaint();
    showTooltipOfCurrentImage();
}

Image MultiImageButton::getCurrentImage() const
{
    if (currentIndex < 0 || currentIndex >= images.size())
        return {};
    return images.getReference(currentIndex);
}

void MultiImageButton::startImageSequence(int intervalMilliseconds, const Array<int>& indices)
{
    if (sequencer != nullptr)
        sequencer->stopTimer();

    auto next = std::make_unique<ImageSequencer>(*this, indices);
    sequencer = std::move(next);
    sequencer->startTimer(intervalMilliseconds);
}

MultiImageButton::ImageSequencer* MultiImageButton::getRunningSequence() const
{
    return sequencer != nullptr && sequencer->isTimerRunning() ? sequencer.get() : nullptr;
}

// With no images, the index stays at 0.
void MultiImageButton::clicked()
{
    ++currentIndex;
    if (currentIndex >= images.size())
        currentIndex = 0;
    showTooltipOfCurrentImage();
}

void MultiImageButton::paintButton(Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    if (!isEnabled())
        shouldDrawButtonAsHighlighted = false;

    Image image(getCurrentImage());
    if (!image.isValid())
        return;

    const int iw = image.getWidth();
    const int ih = image.getHeight();
    int w = getWidth();
    int h = getHeight();
    int x = (w - iw) / 2;
    int y = (h - ih) / 2;

    // Example with proportions kept: a 200 by 100 image in a 100 by 100 button has a ratio of 0.5
    // against 1.0, so it is drawn 100 by 50 at (0, 25). Without proportions, the image fills the
    // button from (0, 0). Without scaling, it keeps its own size and is centred.
    if (scaleImageToFit)
    {
        if (preserveProportions)
        {
            int newW, newH;
            const float imRatio = (float)ih / (float)iw;
            const float destRatio = (float)h / (float)w;

            if (imRatio > destRatio)
            {
                newW = roundToInt((float)h / imRatio);
                newH = h;
            }
            else
            {
                newW = w;
                newH = roundToInt((float)w * imRatio);
            }

            x = (w - newW) / 2;
            y = (h - newH) / 2;
            w = newW;
            h = newH;
        }
        else
        {
            x = 0;
            y = 0;
        }
    }
    else
    {
        w = iw;
        h = ih;
    }

    imageBounds.setBounds(x, y, w, h);

    const float opacity = shouldDrawButtonAsHighlighted ? overOpacity : normalOpacity;
    const Colour overlay = shouldDrawButtonAsHighlighted ? overOverlay : normalOverlay;

    getLookAndFeel().drawImageButton(g, &image, x, y, w, h, overlay, opacity, *this);

    const AffineTransform placement = RectanglePlacement(RectanglePlacement::stretchToFit)
                                          .getTransformToFit(image.getBounds().toFloat(), imageBounds.toFloat());

    // An overlay that is not fully opaque lets the image show at the state's opacity. One that is
    // not fully transparent fills the image's shape with its colour. A translucent overlay does
    // both.
    if (!overlay.isOpaque())
    {
        g.setOpacity(opacity);
        g.drawImageTransformed(image, placement, false);
    }

    if (!overlay.isTransparent())
    {
        g.setColour(overlay);
        g.drawImageTransformed(image, placement, true);
    }

    // Tab reaches these buttons (Return clicks them): show where the keyboard is, as a text field does.
    if (hasKeyboardFocus(false))
    {
        g.setColour(findColour(TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f), 3.0f, 2.0f);
    }
}

bool MultiImageButton::hitTest(int x, int y)
{
    if (!Component::hitTest(x, y))
        return false;

    // A threshold of 0 keeps the whole component clickable, and so does a missing image.
    if (alphaThreshold == 0)
        return true;

    Image image(getCurrentImage());
    if (!image.isValid())
        return true;

    if (imageBounds.getWidth() <= 0 || imageBounds.getHeight() <= 0)
        return false;

    // Scales the point from imageBounds to image pixels. Example: bounds of 100 by 50 at (0, 0)
    // over a 200 by 100 image map (30, 10) to pixel (60, 20).
    const int px = ((x - imageBounds.getX()) * image.getWidth()) / imageBounds.getWidth();
    const int py = ((y - imageBounds.getY()) * image.getHeight()) / imageBounds.getHeight();
    return image.getPixelAt(px, py).getAlpha() > alphaThreshold;
}

void MultiImageButton::showTooltipOfCurrentImage()
{
    if (currentIndex >= 0 && currentIndex < tooltips.size())
        setTooltip(tooltips[currentIndex]);
}

} // namespace juce
