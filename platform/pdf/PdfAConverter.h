#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvpdf
{
/**
    Converts one PDF held in memory to PDF/A-2 (sRGB output intent) and checks
    the result instead of trusting the engine's exit code. A conversion
    yields output bytes (possibly with a failure code: see the codes below),
    a report (everything the engine printed, and with details on the findings
    of the check) and, on failure, a code and a message. Output and report
    stay valid until endSession().

    initialise()/uninitialise() bracket one conversion attempt; they may nest.
    Input and output only ever pass through a private temporary folder.
*/
class PdfAConverter
{
public:
    /** A PDF/A was produced, but the engine reported losses, repairs or warnings. */
    static constexpr std::uint32_t incompletePdfA = 0x83410540u;
    /** Output was produced, but it is not a PDF/A: identification or output intent missing. */
    static constexpr std::uint32_t postAnalysisFailed = 0x83410541u;
    /** Nothing usable was produced: the source is corrupt, locked or not a PDF. */
    static constexpr std::uint32_t conversionFailed = 0x83410101u;
    /** The private folder for the conversion could not be made or written. */
    static constexpr std::uint32_t systemFailure = 0x83410102u;

    static void initialise();
    static void uninitialise();
    static int initialiseCount();

    /** A converter naming the sRGB profile given at build time. */
    PdfAConverter();
    /** A converter naming another colour profile (absolute path). */
    explicit PdfAConverter(std::string colourProfilePath);

    /** Offers a folder's fonts to the conversion; a relative path or one holding ':' is ignored. */
    void addFontDirectory(const std::string& folder);
    void setReportDetails(bool detailed) { reportDetails = detailed; }
    void setPostAnalyze(bool analyse) { postAnalyze = analyse; }

    /** True on a clean conversion; otherwise getErrorCode()/getErrorMessage() say why. */
    bool convertMemory(const std::string& pdf, const std::string& password);

    const std::string& getOutput() const { return output; }
    const std::string& getReport() const { return report; }
    std::uint32_t getErrorCode() const { return errorCode; }
    const std::string& getErrorMessage() const { return errorMessage; }

    /** Frees the output and the report of the last conversion. */
    void endSession();

private:
    bool fail(std::uint32_t code, const char* message);

    std::string colourProfile;
    std::vector<std::string> fontFolders;
    bool reportDetails = false;
    bool postAnalyze = false;
    std::string output;
    std::string report;
    std::uint32_t errorCode = 0;
    std::string errorMessage;
};

/** The program's own fonts folder, a build setting. */
std::string programFontsFolder();

/** The system's fonts folder (fonts elsewhere are still found through fontconfig). */
std::string systemFontsFolder();

/** The text of our PDF/A definition file naming the colour profile (PostScript). */
std::string pdfADefinition(const std::string& colourProfilePath);
} // namespace kvpdf
