/*
 * Shows a file browser inside a dialog box placed over the program's main window and returns the
 * file chosen, or an invalid File when the box is cancelled. Opening and saving differ only in
 * their browser flags, saving adding a warning before overwriting.
 */
#include "app/control/FramedFileChooser.h"

#include "views/look/ProgramDialogs.h"

namespace framedfilechooser
{
namespace
{
juce::File choose(const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
{
    // The dialog box takes its overwrite warning from the same flags as the browser.
    const bool warnAboutOverwriting = (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;
    juce::WildcardFileFilter filter(patterns, {}, {});
    juce::FileBrowserComponent browser(flags, start, &filter, nullptr);
    juce::FileChooserDialogBox box(title, {}, browser, warnAboutOverwriting,
                                   browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
    box.setUsingNativeTitleBar(true);
    // The box's own show() centres it on the screen, wherever the main window is.
    box.centreWithDefaultSize(programdialogs::mainWindow());
    // Showing at the box's own bounds keeps the place centreWithDefaultSize gave it; false means
    // cancelled, giving an invalid File.
    if (!box.showAt(box.getX(), box.getY(), box.getWidth(), box.getHeight()))
        return {};
    // Only the first selected file is returned.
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
