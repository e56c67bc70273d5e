#pragma once

#include <string>
#include <vector>

/**
    The framework reads every font file it can find before it draws the first
    text, which slows the start by a fifth of a second or more. The program
    draws in the default sans-serif family (DejaVu Sans where it is installed),
    so when that family's folder is found the framework is pointed at it alone;
    otherwise, or when the user set JUCE_FONT_PATH, nothing changes.
*/
namespace fontfolder
{
/** Where distributions install DejaVu Sans. */
std::vector<std::string> knownFolders();

/** The first of the folders that holds DejaVuSans.ttf; empty when none does. */
std::string firstWithDefaultFont(const std::vector<std::string>& folders);

/** Sets JUCE_FONT_PATH to that folder unless it is set already; call before the framework starts. */
void chooseDefaultFontFolder(const std::vector<std::string>& folders = knownFolders());
} // namespace fontfolder
