#include "app/control/common/FramedFileChooser.h"

#include "views/look/ProgramDialogs.h"

namespace framedfilechooser
{
namespace
{
juce::File choose(const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
{
    const bool warnAboutOverwriting = (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;
    juce::WildcardFileFilter filter(patterns, {}, {});
    juce::FileBrowserComponent browser(flags, start, &filter, nullptr);
    juce::FileChooserDialogBox box(title, {}, browser, warnAboutOverwriting,
                                   browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
    // A window on the desktop that takes a title bar is made anew and shown at once, where it was made: the
    // screen's corner, and the window manager may keep it there. So the box leaves the desktop, takes its title
    // bar and its place over the main window (its own show() would centre it on the screen), and comes back
    // unshown, to be mapped once, in place.
    box.removeFromDesktop();
    box.setUsingNativeTitleBar(true);
    box.centreWithDefaultSize(programdialogs::mainWindow());
    box.addToDesktop();
    if (!box.showAt(box.getX(), box.getY(), box.getWidth(), box.getHeight()))
        return {};
    return browser.getSelectedFile(0);
}
} // namespace

juce::File chooseFileToOpen(const juce::String& title, const juce::File& start, const juce::String& patterns)
{
    return choose(title, start, patterns,
                  juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
}

juce::File chooseFileToSave(const juce::String& title, const juce::File& start, const juce::String& patterns)
{
    return choose(title, start, patterns,
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting);
}
} // namespace framedfilechooser
