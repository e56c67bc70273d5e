#include "tests/gui/GuiTestSupport.h"

namespace guitest
{

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

bool pumpMessagesUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMilliseconds);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        pumpMessages(10);
    }
    return true;
}

juce::File artifactFolder()
{
    const juce::File folder(TARNIL_GUI_ARTIFACT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File saveSnapshot(juce::Component& component, const juce::String& name)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    auto file = artifactFolder().getChildFile(name + ".png");
    file.deleteFile();

    bool written = false;
    {
        juce::FileOutputStream stream(file);
        written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    if (!written)
        file.deleteFile();
    return file;
}

} // namespace guitest
