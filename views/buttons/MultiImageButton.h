#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
/**
    An image button that shows one image of a list, each image with its own
    tooltip. A click steps to the next image (wrapping) before the listeners
    hear of it; the owner can also set the image by index, or let the nested
    ImageSequencer step through a list of indices at a fixed interval to make
    the picture blink or animate.

    Set the images first, then the tooltips (setImages empties them).
    Message thread only; callers from other threads hold the message-manager lock.
*/
class MultiImageButton : public ImageButton
{
public:
    /** Steps its button through a list of image indices, one per tick; a bad index leaves the image. */
    class ImageSequencer : public Timer
    {
    public:
        ImageSequencer(MultiImageButton& owner, const Array<int>& indices);
        void timerCallback() override;

    private:
        MultiImageButton* button;
        Array<int> indices;
        int position = -1;

        JUCE_DECLARE_NON_COPYABLE(ImageSequencer)
    };

    explicit MultiImageButton(const String& buttonName = String());
    ~MultiImageButton() override;

    /**
        Replaces the images, empties the tooltips and shows image 0. The three
        flags are accepted for the framework's signature and ignored: the
        images always stretch over the whole button. The threshold (0 to 1)
        makes clicks on pixels whose alpha is not above it miss the button.
    */
    void setImages(bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                   bool preserveImageProportions, const Array<Image>& images, float imageOpacityWhenNormal,
                   Colour overlayColourWhenNormal, float imageOpacityWhenOver, Colour overlayColourWhenOver,
                   float imageOpacityWhenDown, Colour overlayColourWhenDown, float hitTestAlphaThreshold = 0.0f);

    /** One tooltip per image index; shows the one of the current image when there is one. */
    void setImageTooltips(const StringArray& tooltips);

    /** Stops any sequence, shows the image when the index is valid and re-applies its tooltip. */
    void setImageIndex(int index);
    int getImageIndex() const { return currentIndex; }

    /** The shown image; a null image when the index is outside the list. */
    Image getCurrentImage() const;

    /** Replaces any running sequence; the image changes at the first tick. */
    void startImageSequence(int intervalMilliseconds, const Array<int>& indices);

    /** The sequence while it runs, else nullptr: a caller can step it without waiting for its ticks. */
    ImageSequencer* getRunningSequence() const;

    int getNumImages() const { return images.size(); }

    /** With a threshold, only pixels of the shown image whose alpha is above it take the mouse. */
    bool hitTest(int x, int y) override;

protected:
    void clicked() override;
    void paintButton(Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void showTooltipOfCurrentImage();

    bool scaleImageToFit = true;
    bool preserveProportions = true;
    uint8 alphaThreshold = 0;
    Rectangle<int> imageBounds;

    // Declared before the sequencer, so that the sequencer goes first.
    Array<Image> images;
    StringArray tooltips;
    int currentIndex = 0;

    float normalOpacity = 1.0f;
    float overOpacity = 1.0f;
    float downOpacity = 1.0f;
    Colour normalOverlay;
    Colour overOverlay;
    Colour downOverlay;

    std::unique_ptr<ImageSequencer> sequencer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiImageButton)
};
} // namespace juce
