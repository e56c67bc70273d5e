#include "app/application/FontFolder.h"

#include "views/look/IndexedTypeface.h"
#include "views/look/PreparedTypefaces.h"

#include <juce_graphics/juce_graphics.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fontfolder
{
namespace
{
const char* const pathVariable = "JUCE_FONT_PATH";
const char* const defaultFontFile = "DejaVuSans.ttf";
// The faces the program's text takes from the default family: its plain and bold text.
const char* const preparedFontFiles[] = { defaultFontFile, "DejaVuSans-Bold.ttf" };
const char* const fontFileExtensions[] = { ".ttf", ".pfb", ".pcf", ".otf" };

bool isFontFile(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : fontFileExtensions)
        if (extension == known)
            return true;
    return false;
}
} // namespace

bool holdsDejaVuAlone(const std::string& folder)
{
    // Every font file the framework would list, its subfolders' too.
    std::error_code failure;
    std::filesystem::recursive_directory_iterator entry(folder, failure);
    if (failure)
        return false;
    for (const std::filesystem::recursive_directory_iterator end; entry != end; entry.increment(failure))
    {
        if (failure)
            return false;
        if (entry->is_regular_file(failure) && isFontFile(entry->path()) &&
            entry->path().filename().string().rfind("DejaVu", 0) != 0)
            return false;
    }
    return !failure;
}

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

DefaultFontScan::DefaultFontScan(const std::vector<std::string>& folders)
    : variableIsOurs(chooseDefaultFontFolder(folders))
{
    if (variableIsOurs)
        folder = std::getenv(pathVariable);
}

void DefaultFontScan::start()
{
    // The framework reads the variable once, when it first lists the fonts: that is done here, or at the
    // framework's first text when the folder's faces are known without it.
    if (reading.joinable() || !variableIsOurs || facesKnown)
        return;
    if (holdsDejaVuAlone(folder))
    {
        facesKnown = true;
        return;
    }
    try
    {
        // The program's faces open beside the framework's listing, which takes the longer.
        opening = std::thread([this] { openPreparedFaces(); });
        reading = std::thread([this] { readFonts(); });
    }
    catch (const std::system_error&)
    {
        readFonts();
    }
}

void DefaultFontScan::openPreparedFaces()
{
    for (const char* file : preparedFontFiles)
        if (auto typeface = IndexedTypeface::open((std::filesystem::path(folder) / file).string()))
            opened.emplace_back(typeface.get());
}

void DefaultFontScan::readFonts()
{
    juce::Font::findAllTypefaceNames();
    if (opening.joinable())
        opening.join();
    else
        openPreparedFaces();
    prepared = preparedtypefaces::matchDefaultSans(opened, { "Regular", "Bold", "Italic", "Bold Italic" });
    opened.clear();
}

DefaultFontScan::~DefaultFontScan()
{
    finish();
}

void DefaultFontScan::finish()
{
    if (reading.joinable())
        reading.join();
    if (facesKnown)
    {
        // Among DejaVu's families the framework's default is DejaVu Sans; of its styles (ordered plain first) it
        // gives Bold for bold text and Book for the others, which it lacks: the two faces the program draws in.
        const std::string plain = (std::filesystem::path(folder) / defaultFontFile).string();
        const std::string bold = (std::filesystem::path(folder) / preparedFontFiles[1]).string();
        const juce::String family = "DejaVu Sans";
        prepared = { { "Regular", nullptr, plain, family, "Book" },
                     { "Bold", nullptr, bold, family, "Bold" },
                     { "Italic", nullptr, plain, family, "Book" },
                     { "Bold Italic", nullptr, plain, family, "Book" } };
        facesKnown = false;
    }
    preparedtypefaces::offer(prepared);
    prepared.clear();
    variableIsOurs = false;
}
} // namespace fontfolder
