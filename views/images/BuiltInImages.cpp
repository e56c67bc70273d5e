/*
 * Turns the embedded PNG byte arrays into juce::Image objects through juce::ImageCache, so each
 * picture is decoded on its first request and shared afterwards.
 */
#include "views/images/BuiltInImages.h"

#include "views/images/BuiltInImageData.h"

namespace
{
juce::Image fromPng(const unsigned char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}
} // namespace

juce::Image BuiltInImages::logo()
{
    return fromPng(BuiltInImageData::logoPng, BuiltInImageData::logoPngSize);
}

juce::Image BuiltInImages::journalArrowFirst()
{
    return fromPng(BuiltInImageData::journalArrowFirstPng, BuiltInImageData::journalArrowFirstPngSize);
}

juce::Image BuiltInImages::journalArrow()
{
    return fromPng(BuiltInImageData::journalArrowPng, BuiltInImageData::journalArrowPngSize);
}

// The order is the frame index: frame n is docStateNPng, which JournalView::setDocState shows for
// picture state n + 1.
juce::Array<juce::Image> BuiltInImages::docStateFrames()
{
    using namespace BuiltInImageData;
    return { fromPng(docState0Png, docState0PngSize), fromPng(docState1Png, docState1PngSize),
             fromPng(docState2Png, docState2PngSize), fromPng(docState3Png, docState3PngSize),
             fromPng(docState4Png, docState4PngSize), fromPng(docState5Png, docState5PngSize),
             fromPng(docState6Png, docState6PngSize) };
}

juce::Image BuiltInImages::flowIcon(int flowCode)
{
    using namespace BuiltInImageData;
    // Only these seven codes have an icon, and they are not contiguous; any other code returns a
    // null image.
    switch (flowCode)
    {
    case 0:
        return fromPng(flowIcon0Png, flowIcon0PngSize);
    case 1:
        return fromPng(flowIcon1Png, flowIcon1PngSize);
    case 11:
        return fromPng(flowIcon11Png, flowIcon11PngSize);
    case 12:
        return fromPng(flowIcon12Png, flowIcon12PngSize);
    case 3:
        return fromPng(flowIcon3Png, flowIcon3PngSize);
    case 13:
        return fromPng(flowIcon13Png, flowIcon13PngSize);
    case 4:
        return fromPng(flowIcon4Png, flowIcon4PngSize);
    default:
        return {};
    }
}
