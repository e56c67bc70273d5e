// The image button on a real window: stepping by clicks, by index and by a
// timed sequence, with the tooltip of each image, and hit testing on alpha.
#include "views/buttons/MultiImageButton.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/ImageSequenceSteps.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using juce::MultiImageButton;

/** A solid picture whose left half is transparent, so that hit tests can tell the halves apart. */
juce::Image halfTransparentImage(juce::Colour colour, int width = 20, int height = 20)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillRect(width / 2, 0, width - width / 2, height);
    return image;
}

juce::Array<juce::Image> images(int count)
{
    juce::Array<juce::Image> list;
    for (int i = 0; i < count; ++i)
        list.add(halfTransparentImage(juce::Colour::fromHSV((float)i / (float)count, 0.8f, 0.9f, 1.0f)));
    return list;
}

void giveImages(MultiImageButton& button, int count, float threshold = 0.0f,
                juce::Colour overlay = juce::Colours::transparentBlack)
{
    button.setImages(false, true, true, images(count), 1.0f, overlay, 1.0f, overlay, 1.0f, overlay, threshold);
}

class ClickRecorder : public juce::Button::Listener
{
public:
    void buttonClicked(juce::Button* button) override
    {
        indicesSeen.push_back(static_cast<MultiImageButton*>(button)->getImageIndex());
    }
    std::vector<int> indicesSeen;
};

/** A window holding the button at (10, 10) with the given size. */
class ButtonWindow
{
public:
    explicit ButtonWindow(MultiImageButton& button, int width = 40, int height = 20)
        : window("MultiImageButton", juce::Colours::white, 0)
    {
        content.setSize(200, 100);
        content.addAndMakeVisible(button);
        button.setBounds(10, 10, width, height);
        window.setContentNonOwned(&content, true);
        window.setUsingNativeTitleBar(false);
        window.setVisible(true);
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }
    ~ButtonWindow() { window.clearContentComponent(); }

    juce::Component content;
    juce::DocumentWindow window;
};

TEST(MultiImageButton, StartsWithoutImagesAndTakesItsName)
{
    MultiImageButton button("DocState");
    EXPECT_EQ(button.getName(), "DocState");
    EXPECT_EQ(button.getImageIndex(), 0);
    EXPECT_FALSE(button.getCurrentImage().isValid());
    // Clicking with no images keeps the index at 0.
    button.triggerClick();
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(button.getImageIndex(), 0);
}

TEST(MultiImageButton, ClicksCycleThroughImagesAndTheirTooltips)
{
    struct Case
    {
        const char* name;
        juce::StringArray tooltips;
        std::vector<juce::String> expectedTooltips; // after 1, 2 and 3 clicks
    };
    const Case cases[] = {
        { "three tooltips", { "first", "second", "third" }, { "second", "third", "first" } },
        // The third image has no tooltip of its own: the second one stays.
        { "two tooltips", { "first", "second" }, { "second", "second", "first" } },
        { "no tooltips", {}, { "", "", "" } },
    };

    for (const auto& testCase : cases)
    {
        MultiImageButton button("cycler");
        ButtonWindow window(button);
        giveImages(button, 3);
        button.setImageTooltips(testCase.tooltips);
        EXPECT_EQ(button.getTooltip(), testCase.tooltips.isEmpty() ? juce::String() : testCase.tooltips[0])
            << testCase.name;

        ClickRecorder recorder;
        button.addListener(&recorder);
        std::vector<int> indices;
        for (int click = 0; click < 3; ++click)
        {
            button.triggerClick();
            ASSERT_TRUE(
                guitest::pumpMessagesUntil([&] { return (int)recorder.indicesSeen.size() == click + 1; }, 60000));
            indices.push_back(button.getImageIndex());
            EXPECT_EQ(button.getTooltip(), testCase.expectedTooltips[(size_t)click])
                << testCase.name << " click " << click;
            EXPECT_TRUE(button.getCurrentImage().isValid());
        }
        button.removeListener(&recorder);

        EXPECT_EQ(indices, (std::vector<int> { 1, 2, 0 })) << testCase.name;
        // The listeners already see the new index.
        EXPECT_EQ(recorder.indicesSeen, (std::vector<int> { 1, 2, 0 })) << testCase.name;
    }
}

TEST(MultiImageButton, SetImagesShowsTheFirstImageAndDropsTheTooltips)
{
    MultiImageButton button;
    giveImages(button, 3);
    button.setImageTooltips({ "a", "b", "c" });
    button.setImageIndex(2);
    EXPECT_EQ(button.getTooltip(), "c");

    giveImages(button, 2);
    EXPECT_EQ(button.getImageIndex(), 0);
    EXPECT_EQ(button.getNumImages(), 2);
    // The tooltip shown stays until a new list or index applies one.
    EXPECT_EQ(button.getTooltip(), "c");
    button.setImageIndex(1);
    EXPECT_EQ(button.getTooltip(), "c");
    button.setImageTooltips({ "x", "y" });
    EXPECT_EQ(button.getTooltip(), "y");
}

TEST(MultiImageButton, SetImageIndexChecksTheRangeAndReappliesTheTooltip)
{
    MultiImageButton button;
    const auto pictures = images(3);
    button.setImages(false, true, true, pictures, 1.0f, {}, 1.0f, {}, 1.0f, {});
    button.setImageTooltips({ "zero", "one", "two" });

    struct Case
    {
        int requested;
        int expected;
    };
    const Case cases[] = { { 1, 1 }, { 3, 1 }, { -1, 1 }, { 2, 2 }, { 0, 0 }, { 100, 0 } };
    for (const auto& testCase : cases)
    {
        button.setTooltip("changed elsewhere");
        button.setImageIndex(testCase.requested);
        EXPECT_EQ(button.getImageIndex(), testCase.expected) << testCase.requested;
        EXPECT_EQ(button.getTooltip(), juce::StringArray({ "zero", "one", "two" })[testCase.expected])
            << testCase.requested;
        EXPECT_TRUE(button.getCurrentImage() == pictures[testCase.expected]) << testCase.requested;
    }
}

TEST(MultiImageButton, SequenceStepsThroughItsIndicesUntilAnIndexIsSet)
{
    MultiImageButton button("blinker");
    ButtonWindow window(button);
    giveImages(button, 8);
    button.setImageTooltips({ "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7" });

    button.startImageSequence(500, { 7, 1 });
    // Nothing changes before the first tick.
    EXPECT_EQ(button.getImageIndex(), 0);
    ASSERT_NE(button.getRunningSequence(), nullptr);
    EXPECT_EQ(button.getRunningSequence()->getTimerInterval(), 500);
    EXPECT_EQ(testsupport::stepImageSequence(button, 5), (std::vector<int> { 7, 1, 7, 1, 7 }));
    // The sequence leaves the tooltip alone.
    EXPECT_EQ(button.getTooltip(), "t0");

    // The timer itself steps it too.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return button.getImageIndex() == 1; }, 30000));

    // An index past the end stops the blinking, keeps the image and re-applies its tooltip.
    button.setImageIndex(99);
    EXPECT_EQ(button.getRunningSequence(), nullptr);
    EXPECT_EQ(button.getImageIndex(), 1);
    EXPECT_EQ(button.getTooltip(), "t1");
}

TEST(MultiImageButton, SequenceSkipsEntriesOutsideTheImagesAndANewSequenceReplacesTheOld)
{
    MultiImageButton button;
    ButtonWindow window(button);
    giveImages(button, 3);

    button.startImageSequence(40, { -1, 2, 99 });
    EXPECT_EQ(testsupport::stepImageSequence(button, 6), (std::vector<int> { 0, 2, 2, 2, 2, 2 }));

    // The new sequence starts from its own first entry, whatever the old one had reached.
    button.startImageSequence(40, { 1, 0 });
    EXPECT_EQ(testsupport::stepImageSequence(button, 3), (std::vector<int> { 1, 0, 1 }));

    // An empty sequence changes nothing.
    button.startImageSequence(20, {});
    EXPECT_EQ(testsupport::stepImageSequence(button, 3), (std::vector<int> { 1, 1, 1 }));
}

TEST(MultiImageButton, AlphaThresholdLetsClicksOnTransparentPixelsThrough)
{
    struct Case
    {
        float threshold;
        bool transparentHalfHits;
    };
    for (const Case testCase : { Case { 0.5f, false }, Case { 0.0f, true } })
    {
        MultiImageButton button("alpha");
        ButtonWindow window(button, 40, 20);
        giveImages(button, 2, testCase.threshold);
        // Painting places the image; the hit test reads the placed bounds.
        const auto shot = guitest::saveSnapshot(window.content, "multi_image_button_alpha");
        ASSERT_TRUE(shot.existsAsFile());

        EXPECT_TRUE(button.hitTest(30, 10)) << testCase.threshold;
        EXPECT_EQ(button.hitTest(5, 10), testCase.transparentHalfHits) << testCase.threshold;
        // The mouse goes where the hit test sends it.
        const bool reachesButton = window.content.getComponentAt(10 + 5, 10 + 10) == &button;
        EXPECT_EQ(reachesButton, testCase.transparentHalfHits) << testCase.threshold;
        EXPECT_EQ(window.content.getComponentAt(10 + 30, 10 + 10), &button) << testCase.threshold;
    }
}

TEST(MultiImageButton, HitTestBeforeAnyPaintRefusesAndWithoutImagesAccepts)
{
    MultiImageButton button;
    button.setBounds(0, 0, 40, 20);
    giveImages(button, 1, 0.5f);
    // Never painted: no image bounds yet.
    EXPECT_FALSE(button.hitTest(30, 10));

    MultiImageButton empty;
    empty.setBounds(0, 0, 40, 20);
    empty.setImages(false, true, true, {}, 1.0f, {}, 1.0f, {}, 1.0f, {}, 0.5f);
    EXPECT_TRUE(empty.hitTest(5, 5));
}

TEST(MultiImageButton, PaintStretchesTheImageOverTheButtonWithItsOverlay)
{
    const juce::Colour red(0xffff0000);
    juce::Image picture(juce::Image::ARGB, 10, 10, true);
    picture.clear(picture.getBounds(), red);

    struct Case
    {
        const char* name;
        juce::Colour overlay;
        juce::Colour expected;
    };
    const Case cases[] = {
        { "no overlay", juce::Colours::transparentBlack, red },
        { "opaque blue overlay", juce::Colour(0xff0000ff), juce::Colour(0xff0000ff) },
    };
    for (const auto& testCase : cases)
    {
        MultiImageButton button("painted");
        ButtonWindow window(button, 60, 30);
        button.setImages(false, true, true, { picture }, 1.0f, testCase.overlay, 1.0f, testCase.overlay, 1.0f,
                         testCase.overlay);
        const auto image = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
        // The square image fills the whole 60 x 30 button: proportions are not kept.
        for (const auto point : { juce::Point<int>(2, 2), juce::Point<int>(57, 27), juce::Point<int>(30, 15) })
            EXPECT_EQ(image.getPixelAt(point.x, point.y).getARGB(), testCase.expected.getARGB())
                << testCase.name << " at " << point.toString();
        guitest::saveSnapshot(window.content, juce::String("multi_image_button_") +
                                                  juce::String(testCase.name).replaceCharacter(' ', '_'));
    }
}

} // namespace
