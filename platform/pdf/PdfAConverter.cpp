#include "platform/pdf/PdfAConverter.h"

#include "platform/pdf/GhostscriptRun.h"
#include "platform/pdf/PdfAAnalysis.h"
#include "platform/pdf/PrivateFolder.h"

#include <cstdio>

#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#ifndef TARNIL_FONTS_DIR
#define TARNIL_FONTS_DIR "/usr/local/share/tarnil/fonts"
#endif
#ifndef TARNIL_SRGB_PROFILE
#define TARNIL_SRGB_PROFILE "/usr/share/color/icc/ghostscript/srgb.icc"
#endif

namespace kvpdf
{
namespace
{
std::mutex converterUsersMutex;
int converterUsers = 0;

// What Ghostscript prints when it repaired, dropped or could not honour something.
const char* const warningMarkers[] = {
    "**** Error",
    "**** Warning",
    "errors that were repaired",
    "PDF/A processing aborted",
    "not permitted in PDF/A",
    "may not be valid PDF/A",
    "output may not be a PDF/A",
};

// A PostScript string literal: backslash, parentheses and control bytes escaped.
std::string postScriptString(const std::string& text)
{
    std::string result = "(";
    for (unsigned char c : text)
    {
        if (c == '(' || c == ')' || c == '\\')
        {
            result += '\\';
            result += static_cast<char>(c);
        }
        else if (c < 0x20 || c >= 0x7f)
        {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            result += octal;
        }
        else
            result += static_cast<char>(c);
    }
    return result + ")";
}

// Ghostscript expands '%' in output file names.
std::string outputFileArgument(const std::string& path)
{
    std::string escaped;
    for (char c : path)
    {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return "-sOutputFile=" + escaped;
}

bool writeWhole(const std::string& path, const std::string& data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.close();
    return static_cast<bool>(file);
}

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
// What Ghostscript prints when it gave up on the source: its output is then a blank page.
const char* const failureMarkers[] = {
    "No pages will be processed",
    "Couldn't initialise file",
    "Password did not work",
};

// The base fonts every PDF reader provides; Ghostscript draws them with metric-equal clones.
const char* const standardFonts[] = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats",
};

std::string comparable(const std::string& name)
{
    std::string result;
    for (unsigned char c : name)
        if (std::isalnum(c) != 0)
            result += static_cast<char>(std::tolower(c));
    return result;
}

// A font the source names but does not carry is drawn with what Ghostscript found under that name, or with
// another font it put in its place; the latter changes how the document looks.
std::vector<std::string> substitutedFonts(const std::string& report)
{
    static const std::string lead = "Loading font ";
    static const std::string middle = " (or substitute) from ";
    std::vector<std::string> fonts;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto start = line.find(lead);
        const auto split = line.find(middle);
        if (start == std::string::npos || split == std::string::npos || split < start + lead.size())
            continue;
        std::string name = line.substr(start + lead.size(), split - start - lead.size());
        if (name.size() > 7 && name[6] == '+')
            name.erase(0, 7); // a subset's tag
        const std::string file = line.substr(split + middle.size());
        const auto slash = file.rfind('/');
        std::string stem = file.substr(slash == std::string::npos ? 0 : slash + 1);
        if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
            stem.erase(dot);
        bool standard = false;
        for (const char* font : standardFonts)
            standard = standard || name == font;
        const std::string wanted = comparable(name);
        const std::string found = comparable(stem);
        const bool sameFont =
            !wanted.empty() && !found.empty() &&
            (found.compare(0, wanted.size(), wanted) == 0 || wanted.compare(0, found.size(), found) == 0);
        if (!standard && !sameFont)
            fonts.push_back(name + " (drawn with " + stem + ")");
    }
    return fonts;
}

// The header may stand anywhere in the first 1024 bytes; anything else is not
// handed to Ghostscript, which would run it as PostScript.
bool looksLikePdf(const std::string& bytes)
{
    return bytes.substr(0, 1024).find("%PDF-") != std::string::npos;
}
} // namespace

std::string programFontsFolder()
{
    return TARNIL_FONTS_DIR;
}

std::string systemFontsFolder()
{
    return "/usr/share/fonts";
}

std::string pdfADefinition(const std::string& colourProfilePath)
{
    std::ostringstream text;
    text << "%!\n"
            "% Output intent of every PDF/A the program writes: the sRGB profile.\n"
            "/ICCProfile "
         << postScriptString(colourProfilePath)
         << " def\n"
            "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
            "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
            "[{icc_PDFA} {ICCProfile (r) file} stopped\n"
            "{ (\\tPDF/A processing aborted: the colour profile cannot be read.\\n) print cleartomark }\n"
            "{\n"
            "  /PUT pdfmark\n"
            "  [/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
            "  [{OutputIntent_PDFA} <<\n"
            "    /Type /OutputIntent\n"
            "    /S /GTS_PDFA1\n"
            "    /DestOutputProfile {icc_PDFA}\n"
            "    /OutputConditionIdentifier (sRGB)\n"
            "  >> /PUT pdfmark\n"
            "  [{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n"
            "} ifelse\n";
    return text.str();
}

void PdfAConverter::initialise()
{
    std::lock_guard<std::mutex> lock(converterUsersMutex);
    ++converterUsers;
}

void PdfAConverter::uninitialise()
{
    std::lock_guard<std::mutex> lock(converterUsersMutex);
    if (converterUsers > 0)
        --converterUsers;
}

int PdfAConverter::initialiseCount()
{
    std::lock_guard<std::mutex> lock(converterUsersMutex);
    return converterUsers;
}

PdfAConverter::PdfAConverter() : colourProfile(TARNIL_SRGB_PROFILE) {}

PdfAConverter::PdfAConverter(std::string colourProfilePath) : colourProfile(std::move(colourProfilePath)) {}

void PdfAConverter::addFontDirectory(const std::string& folder)
{
    // The folders are joined into one Ghostscript search path, ':' apart.
    if (folder.empty() || folder.front() != '/' || folder.find(':') != std::string::npos)
        return;
    fontFolders.push_back(folder);
}

bool PdfAConverter::fail(std::uint32_t code, const char* message)
{
    errorCode = code;
    errorMessage = message;
    return false;
}

bool PdfAConverter::convertMemory(const std::string& pdf, const std::string& password)
{
    endSession();
    if (!looksLikePdf(pdf))
        return fail(conversionFailed, "The source is not a PDF document");
    PrivateFolder folder;
    if (folder.path().empty())
        return fail(systemFailure, "No private temporary folder for the conversion");
    const std::string inputPath = folder.file("source.pdf");
    const std::string outputPath = folder.file("pdfa.pdf");
    const std::string definitionPath = folder.file("pdfa-definition.ps");
    if (!writeWhole(inputPath, pdf) || !writeWhole(definitionPath, pdfADefinition(colourProfile)))
        return fail(systemFailure, "The conversion's temporary files could not be written");

    std::vector<std::string> arguments = { "-dSAFER",
                                           "-dBATCH",
                                           "-dNOPAUSE",
                                           "-sDEVICE=pdfwrite",
                                           "-dPDFA=2",
                                           "-dPDFACompatibilityPolicy=1",
                                           "-sColorConversionStrategy=RGB",
                                           "--permit-file-read=" + colourProfile };
    if (!fontFolders.empty())
    {
        std::string fontPath;
        for (const std::string& fontFolder : fontFolders)
            fontPath += (fontPath.empty() ? "" : ":") + fontFolder;
        arguments.push_back("-sFONTPATH=" + fontPath);
    }
    if (!password.empty())
        arguments.push_back("-sPDFPassword=" + password);
    arguments.push_back(outputFileArgument(outputPath));
    arguments.push_back(definitionPath);
    arguments.push_back(inputPath);

    GhostscriptRun run(std::move(arguments));
    const int exitCode = run.run();
    report = run.getOutput();
    output = readWhole(outputPath);

    bool warned = exitCode != 0;
    for (const char* marker : warningMarkers)
        warned = warned || report.find(marker) != std::string::npos;

    bool gaveUp = false;
    for (const char* marker : failureMarkers)
        gaveUp = gaveUp || report.find(marker) != std::string::npos;

    const PdfAAnalysis analysis = analysePdfA(output);
    if (reportDetails)
    {
        report += "\nCheck of the produced PDF/A:\n";
        report += std::string("  opens: ") + (analysis.opens ? "yes" : "no") +
                  ", pages: " + std::to_string(analysis.pageCount) + "\n";
        report += std::string("  PDF/A identification: ") + (analysis.hasIdentification ? "yes" : "no") + "\n";
        report += std::string("  output intent: ") + (analysis.hasOutputIntent ? "yes" : "no") + "\n";
        report += "  engine exit code: " + std::to_string(exitCode) + "\n";
    }

    if (gaveUp || !analysis.opens)
    {
        output.clear();
        return fail(conversionFailed, "The source PDF could not be converted");
    }
    if (postAnalyze && !analysis.isPdfA())
        return fail(postAnalysisFailed, "The produced file lacks PDF/A identification or an output intent");
    const std::vector<std::string> substituted = substitutedFonts(report);
    if (!substituted.empty())
    {
        std::string names;
        for (const std::string& font : substituted)
            names += (names.empty() ? "" : ", ") + font;
        fail(incompletePdfA, "");
        errorMessage = "Fonts missing from the source were substituted: " + names;
        return false;
    }
    if (warned)
        return fail(incompletePdfA, "The conversion reported losses or repairs");
    return true;
}

void PdfAConverter::endSession()
{
    output.clear();
    output.shrink_to_fit();
    report.clear();
    report.shrink_to_fit();
    errorCode = 0;
    errorMessage.clear();
}
} // namespace kvpdf
