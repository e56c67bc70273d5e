#pragma once

// Shared by the Envelope view tests: a listener that records the view's
// action and change messages, component look-up by name, a real window for
// the view, and the portal emulator with the small demo world behind a comms
// manager for the person look-ups.

#include "services/comms/CommsManager.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"
#include "views/envelope/EnvelopeView.h"
#include "views/look/MyLookAndFeel.h"

#include <cstdlib>
#include <memory>

namespace envelopetest
{

class MessageRecorder : public juce::ActionListener, public juce::ChangeListener
{
public:
    void actionListenerCallback(const juce::String& message) override { actions.add(message); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }

    juce::StringArray actions;
    int changes = 0;
};

template <typename ComponentType = juce::Component>
ComponentType* findChild(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<ComponentType*>(child);
    return nullptr;
}

inline juce::String click(const juce::String& id)
{
    return "{\"CLICK\": \"" + id + "\"}";
}

// The view on the desktop in a window of its own, so that it paints and takes focus.
class ViewWindow
{
public:
    explicit ViewWindow(EnvelopeView& view, int width = 700, int height = 500)
        : window("Envelope", juce::Colours::white, juce::DocumentWindow::closeButton)
    {
        view.setSize(width, height);
        window.setUsingNativeTitleBar(false);
        window.setContentNonOwned(&view, true);
        window.setTopLeftPosition(40, 40);
        window.setVisible(true);
        window.toFront(true);
    }
    ~ViewWindow() { window.clearContentComponent(); }

    juce::DocumentWindow window;
};

// The program's look, installed as the tabbed view installs it, for the life of a test.
class ProgramLook
{
public:
    ProgramLook()
    {
        look.setColourScheme(juce::LookAndFeel_V4::getLightColourScheme());
        look.setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xff629c1c));
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    ~ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    MyLookAndFeel look;
};

// The portal emulator with the small world, and the one comms manager aimed at it.
class DirectoryPortal
{
public:
    DirectoryPortal()
        : portal(tarniltest::startedEmulator(kvportal::World::generate(kvportal::smallWorld()))),
          comms(std::make_shared<kvcomm::CommsManager>(kvcomm::CommsManager::builtInInstanceName, portal->baseUrl()))
    {
    }
    ~DirectoryPortal() { portal->stop(); }

    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::shared_ptr<kvcomm::CommsManager> comms;
};

} // namespace envelopetest
