// The least a JUCE program does to show a titled window: the anchor of the
// program's start. The same JUCE build, window kind and title bar as the
// program's main window, and a title the start benchmark recognises.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Bare JUCE window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow>("Kavro client for [a bare JUCE window]",
                                                        juce::Colour(0xffc0c0c0), juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar(false);
        window->centreWithSize(800, 600);
        window->setVisible(true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION(BareWindowApplication)
