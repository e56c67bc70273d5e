#pragma once

#include <string>
#include <vector>

/**
    The framework reads every font file it can find before it draws the first
    text, which slows the start by a fifth of a second or more. The program
    draws in the default sans-serif family (DejaVu Sans where it is installed),
    so when that family's folder is found the framework is pointed at it alone,
    through JUCE_FONT_PATH; otherwise, or when the user set JUCE_FONT_PATH,
    nothing changes. Texts in scripts that DejaVu lacks then show no glyphs:
    setting JUCE_FONT_PATH (folders joined by ';') restores the choice.
*/
namespace fontfolder
{
/** Where distributions install DejaVu Sans. */
std::vector<std::string> knownFolders();

/** The first of the folders that holds DejaVuSans.ttf; empty when none does. */
std::string firstWithDefaultFont(const std::vector<std::string>& folders);

/**
    Sets JUCE_FONT_PATH to that folder unless it is set already; call before the
    framework starts. True when it set the variable.
*/
bool chooseDefaultFontFolder(const std::vector<std::string>& folders = knownFolders());

/**
    chooseDefaultFontFolder, then has the framework read its fonts at once and,
    when the variable was ours, removes it again: programs that this one starts
    inherit the user's environment, not our choice. Call before the framework
    starts, while no other thread reads the environment.
*/
void useDefaultFontFolder(const std::vector<std::string>& folders = knownFolders());
} // namespace fontfolder
