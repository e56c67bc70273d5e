#include "app/application/FontFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <filesystem>

namespace fontfolder
{
namespace
{
const char* const pathVariable = "JUCE_FONT_PATH";
const char* const defaultFontFile = "DejaVuSans.ttf";
} // namespace

std::vector<std::string> knownFolders()
{
    return { "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/dejavu-sans-fonts",
             "/usr/share/fonts/TTF" };
}

std::string firstWithDefaultFont(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
    {
        std::error_code failure;
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / defaultFontFile, failure))
            return folder;
    }
    return std::string();
}

bool chooseDefaultFontFolder(const std::vector<std::string>& folders)
{
    if (std::getenv(pathVariable) != nullptr)
        return false;
    const std::string folder = firstWithDefaultFont(folders);
    if (folder.empty())
        return false;
    return setenv(pathVariable, folder.c_str(), 0) == 0;
}

void useDefaultFontFolder(const std::vector<std::string>& folders)
{
    if (!chooseDefaultFontFolder(folders))
        return;
    // The framework reads the variable once, when it first lists the fonts.
    juce::Font::findAllTypefaceNames();
    unsetenv(pathVariable);
}
} // namespace fontfolder
