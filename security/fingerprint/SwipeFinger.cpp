#include "security/fingerprint/SwipeFinger.h"

#include "security/fingerprint/FingerPicture.h"

SwipeFinger::SwipeFinger()
    : picture(juce::ImageCache::getFromMemory(kvcard::fingerPictureGif, static_cast<int>(kvcard::fingerPictureGifSize)))
{
    setSize(76, 100);
}

void SwipeFinger::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    // Drawn 4 pixels in from the top left, so its right and bottom edges fall
    // outside the component: the picture's margin is transparent anyway.
    g.drawImage(picture, 4, 4, 76, 100, 0, 0, picture.getWidth(), picture.getHeight());
}

void SwipeFinger::resized() {}
