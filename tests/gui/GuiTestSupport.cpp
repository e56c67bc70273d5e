#include "tests/gui/GuiTestSupport.h"

#include <memory>

namespace guitest
{
namespace
{
/** Each marker goes behind whatever the messages before it posted while they were handled. */
void postMarker(std::shared_ptr<int> reached, int generations)
{
    juce::MessageManager::callAsync(
        [reached, generations]
        {
            if (++*reached < generations)
                postMarker(reached, generations);
        });
}
} // namespace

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

bool deliverPostedMessages(int timeoutMilliseconds)
{
    constexpr int generations = 4;
    auto reached = std::make_shared<int>(0);
    postMarker(reached, generations);
    return pumpMessagesUntil([reached] { return *reached >= generations; }, timeoutMilliseconds);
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
