#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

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

bool bringToFrontActive(juce::TopLevelWindow& window, int timeoutMilliseconds)
{
    constexpr juce::uint32 askAgainAfterMilliseconds = 2000;
    auto lastAsked = juce::Time::getMillisecondCounter();
    window.toFront(true);
    return pumpMessagesUntil(
        [&]
        {
            if (juce::TopLevelWindow::getActiveTopLevelWindow() == &window)
                return true;
            if (juce::Time::getMillisecondCounter() - lastAsked >= askAgainAfterMilliseconds)
            {
                lastAsked = juce::Time::getMillisecondCounter();
                window.toFront(true);
            }
            return false;
        },
        timeoutMilliseconds);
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

juce::File saveImage(const juce::Image& image, const juce::String& name)
{
    auto file = artifactFolder().getChildFile(name + ".png");
    file.deleteFile();
    if (!image.isValid())
        return file;
    bool written = false;
    {
        juce::FileOutputStream stream(file);
        written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    if (!written)
        file.deleteFile();
    return file;
}

juce::File saveSnapshot(juce::Component& component, const juce::String& name)
{
    return saveImage(component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f), name);
}

bool typeUntilOffered(juce::TextEditor& field, const juce::String& text, const std::function<bool()>& offered,
                      const std::function<bool()>& closed, int timeoutMilliseconds)
{
    const auto type = [&field, &text]
    {
        field.grabKeyboardFocus();
        // Emptied quietly first: the same text set again changes nothing, and no listener would hear of it.
        field.setText({}, false);
        field.setText(text, true);
    };
    // Long enough for a loaded machine to handle the typing before it is typed again.
    constexpr juce::uint32 typeAgainAfterMilliseconds = 2000;
    type();
    auto lastTyped = juce::Time::getMillisecondCounter();
    return pumpMessagesUntil(
        [&]
        {
            if (offered())
                return true;
            if (closed() && juce::Time::getMillisecondCounter() - lastTyped >= typeAgainAfterMilliseconds)
            {
                type();
                lastTyped = juce::Time::getMillisecondCounter();
            }
            return false;
        },
        timeoutMilliseconds);
}

void clickThroughPeer(juce::Component& target)
{
    ASSERT_TRUE(target.isShowing()) << target.getName();
    auto* peer = target.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto where = peer->getComponent().getLocalPoint(&target, target.getLocalBounds().getCentre().toFloat());
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressed = juce::ModifierKeys().withFlags(juce::ModifierKeys::leftButtonModifier);
    peer->handleMouseEvent(mouse, where, juce::ModifierKeys(), 0.0f, 0.0f, juce::Time::currentTimeMillis());
    peer->handleMouseEvent(mouse, where, pressed, 1.0f, 0.0f, juce::Time::currentTimeMillis());
    peer->handleMouseEvent(mouse, where, juce::ModifierKeys(), 0.0f, 0.0f, juce::Time::currentTimeMillis());
}

} // namespace guitest
