#pragma once

#include "views/look/PreparedTypefaces.h"

#include <string>
#include <thread>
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
    True when every font file under the folder is one of DejaVu's (its name starts so): the framework's choice
    for the default sans-serif font there is known without reading the files.
*/
bool holdsDejaVuAlone(const std::string& folder);

/**
    chooseDefaultFontFolder when made. When the folder holds DejaVu alone,
    nothing is read ahead: finish() offers the default family's plain and
    bold faces, each opened when text first asks for it, and the framework
    lists the fonts only if something asks it for another font. Otherwise
    start() has the framework read the fonts of that folder on a thread of
    its own, while the program starts, and opens the default family's plain
    and bold faces beside it (see finish()). When the user chose the fonts,
    or no folder holds DejaVu Sans, nothing is read here (the framework
    reads the fonts at its first text, as usual, and its own typefaces
    serve). finish() waits for the reading. The variable stays for the
    process's life: removing it would change the environment while other
    threads read it. Only the framework reads it, when it first lists the
    fonts.

    Make it before the framework starts, while no other thread reads the
    environment, start it then (it runs beside the framework's connection to
    the display), and finish it on the same thread before the framework draws
    or measures its first text: the framework's list of fonts is not meant to
    be made by two threads at once.
*/
class DefaultFontScan
{
public:
    explicit DefaultFontScan(const std::vector<std::string>& folders = knownFolders());
    /** Finishes the reading when finish() was not called. */
    ~DefaultFontScan();

    DefaultFontScan(const DefaultFontScan&) = delete;
    DefaultFontScan& operator=(const DefaultFontScan&) = delete;

    /**
        Starts the reading when the variable is ours and the folder holds other fonts than DejaVu's; later calls,
        and calls after finish(), do nothing.
    */
    void start();

    /**
        Waits until the framework knows the fonts, offers the default family's plain and bold faces, opened
        beside the reading on a thread of their own (or, where start() found DejaVu alone, to be opened at their
        first use), to serve the default font's styles in place of the framework's typefaces of the same faces
        (their glyphs load faster); later calls do nothing.
    */
    void finish();

private:
    void readFonts();
    void openPreparedFaces();

    std::thread opening;
    std::vector<juce::Typeface::Ptr> opened;
    std::thread reading;
    bool variableIsOurs = false;
    bool facesKnown = false;
    std::string folder;
    std::vector<preparedtypefaces::Offer> prepared;
};
} // namespace fontfolder
