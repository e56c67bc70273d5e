/*
 * Tests the PDF/A converter on generated, damaged, garbage, PostScript and password-protected
 * inputs, checking each conversion's output, error code, message and report. Every fixture points
 * TMPDIR at its own private folder for its lifetime, so a test can assert that a conversion left
 * no files behind. makeConverter gives each converter the program and system font folders,
 * detailed reports and post-analysis. Separate tests cover the PostScript definition that names
 * the colour profile and the token search inside compressed streams.
 */
#include "platform/pdf/PdfAConverter.h"

#include "platform/pdf/PageRenderer.h"
#include "platform/pdf/PdfAAnalysis.h"
#include "platform/pdf/PrivateFolder.h"

#include "EncryptedPdf.h"
#include "SamplePdf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "SanitizerOptions.inc"

namespace
{
// Points the private folders of conversions at a folder of the test, to see them removed.
class TemporaryFolderOverride
{
public:
    TemporaryFolderOverride()
    {
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns may no longer be valid once the variable changes.
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr)
            previous = old;
        // hadPrevious tells an unset variable apart from one set to an empty string, so the
        // destructor can restore the exact earlier state.
        hadPrevious = old != nullptr;
        setenv("TMPDIR", holder.path().c_str(), 1);
    }
    ~TemporaryFolderOverride()
    {
        if (hadPrevious)
            setenv("TMPDIR", previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool isEmpty() const { return std::filesystem::is_empty(holder.path()); }

private:
    // The folder is declared first, so it exists before the constructor body reads its path. As a
    // member, it is destroyed only after the destructor body has restored TMPDIR.
    kvpdf::PrivateFolder holder;
    std::string previous;
    bool hadPrevious = false;
};

class PdfAConverterTest : public ::testing::Test
{
protected:
    // A null profile selects the default constructor. A given path is passed through, and the
    // missing-profile case uses this to force a failure.
    static kvpdf::PdfAConverter makeConverter(const char* profile = nullptr)
    {
        kvpdf::PdfAConverter converter = profile != nullptr ? kvpdf::PdfAConverter(profile) : kvpdf::PdfAConverter();
        converter.addFontDirectory(kvpdf::programFontsFolder());
        converter.addFontDirectory(kvpdf::systemFontsFolder());
        converter.setReportDetails(true);
        converter.setPostAnalyze(true);
        return converter;
    }

    TemporaryFolderOverride temporaryFolder;
};

TEST_F(PdfAConverterTest, ConvertsACleanPdfToPdfAWithIdentificationAndOutputIntent)
{
    kvpdf::PdfAConverter converter = makeConverter();
    ASSERT_TRUE(converter.convertMemory(samplepdf::makePdf({ "Alpha", "Beta" }), ""))
        << converter.getErrorMessage() << "\n"
        << converter.getReport();
    EXPECT_EQ(0u, converter.getErrorCode());
    const std::string& output = converter.getOutput();
    // compare returns 0 only when the first five bytes are the PDF header.
    EXPECT_EQ(0, output.compare(0, 5, "%PDF-"));
    const kvpdf::PdfAAnalysis analysis = kvpdf::analysePdfA(output);
    EXPECT_EQ(2, analysis.pageCount);
    EXPECT_TRUE(analysis.hasIdentification);
    EXPECT_TRUE(analysis.hasOutputIntent);
    EXPECT_NE(std::string::npos, output.find("pdfaid:part"));
    EXPECT_NE(std::string::npos, converter.getReport().find("output intent: yes"));
    // The conversion's private folders are created under the overridden TMPDIR, so an empty folder
    // shows they were removed.
    EXPECT_TRUE(temporaryFolder.isEmpty());

    // endSession drops the kept output and report, leaving both empty.
    converter.endSession();
    EXPECT_TRUE(converter.getOutput().empty());
    EXPECT_TRUE(converter.getReport().empty());
}

TEST_F(PdfAConverterTest, MapsEachOutcomeToItsCode)
{
    struct Case
    {
        const char* name;
        std::string input;
        const char* profile;
        std::uint32_t code;
        bool keepsOutput;
        const char* reportMentions;
    };
    // keepsOutput marks the failures that still leave a readable PDF/A, namely incompletePdfA and
    // postAnalysisFailed. Inputs that cannot be converted at all leave the output empty.
    const Case cases[] = {
        { "repaired source", samplepdf::makeDamagedPdf({ "Damaged" }), nullptr, kvpdf::PdfAConverter::incompletePdfA,
          true, "repaired" },
        { "missing colour profile", samplepdf::makePdf({ "Profile" }), "/nonexistent/tarnil/srgb.icc",
          kvpdf::PdfAConverter::postAnalysisFailed, true, "PDF/A processing aborted" },
        { "not a PDF", samplepdf::makeGarbage(), nullptr, kvpdf::PdfAConverter::conversionFailed, false, "Error" },
        { "password-protected", samplepdf::makeEncryptedPdf(), nullptr, kvpdf::PdfAConverter::conversionFailed, false,
          "requires a password" },
        { "empty input", std::string(), nullptr, kvpdf::PdfAConverter::conversionFailed, false, "" },
        { "PostScript, not PDF", "%!PS\nshowpage\n", nullptr, kvpdf::PdfAConverter::conversionFailed, false, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kvpdf::PdfAConverter converter = makeConverter(c.profile);
        EXPECT_FALSE(converter.convertMemory(c.input, ""));
        EXPECT_EQ(c.code, converter.getErrorCode());
        EXPECT_FALSE(converter.getErrorMessage().empty());
        EXPECT_EQ(c.keepsOutput, !converter.getOutput().empty());
        // An empty reportMentions is always found at position 0, so for those cases the report
        // text is not checked.
        EXPECT_NE(std::string::npos, converter.getReport().find(c.reportMentions)) << converter.getReport();
        if (c.keepsOutput)
        {
            EXPECT_GT(kvpdf::analysePdfA(converter.getOutput()).pageCount, 0);
        }
        // The folder is checked after every case, failed ones included, so an aborted conversion
        // must also clean up.
        EXPECT_TRUE(temporaryFolder.isEmpty());
    }
}

TEST_F(PdfAConverterTest, AFontFoundNowhereIsAConversionIssueNamedInTheMessage)
{
    // Same length as "/Helvetica", so the cross-reference offsets still hold.
    std::string pdf = samplepdf::makePdf({ "Substituted" });
    const auto font = pdf.find("/BaseFont /Helvetica");
    ASSERT_NE(font, std::string::npos);
    // font + 10 skips "/BaseFont " (10 characters), so this overwrites exactly the 10 characters
    // of "/Helvetica" with 10 others.
    pdf.replace(font + 10, 10, "/ZqxNoFont");

    kvpdf::PdfAConverter converter = makeConverter();
    EXPECT_FALSE(converter.convertMemory(pdf, ""));
    EXPECT_EQ(kvpdf::PdfAConverter::incompletePdfA, converter.getErrorCode());
    EXPECT_NE(std::string::npos, converter.getErrorMessage().find("ZqxNoFont")) << converter.getErrorMessage();
    // The error code marks the result incomplete, yet the output still has pages.
    EXPECT_GT(kvpdf::analysePdfA(converter.getOutput()).pageCount, 0) << "the PDF/A is shown with the warning";
}

TEST_F(PdfAConverterTest, IgnoresFontFoldersThatWouldBreakTheSearchPath)
{
    // A folder with ':' would split into two; a relative one depends on the working folder.
    kvpdf::PdfAConverter converter = makeConverter();
    // One folder name holds a colon and the other is relative. The conversion must still succeed,
    // and /etc must never appear in the report.
    converter.addFontDirectory("/tmp/a:/etc");
    converter.addFontDirectory("relative/fonts");
    EXPECT_TRUE(converter.convertMemory(samplepdf::makePdf({ "Fonts" }), "")) << converter.getReport();
    EXPECT_EQ(std::string::npos, converter.getReport().find("/etc"));
}

TEST(PdfADefinitionTest, NamesTheProfileAsAnEscapedPostScriptString)
{
    const std::string definition = kvpdf::pdfADefinition("/odd (path)\\x.icc");
    // In a PostScript string each parenthesis and the backslash are escaped with a backslash,
    // which is why the expected text escapes both parentheses and doubles the backslash.
    EXPECT_NE(std::string::npos, definition.find("/ICCProfile (/odd \\(path\\)\\\\x.icc) def"));
    EXPECT_NE(std::string::npos, definition.find("/OutputIntents"));
}

TEST(PdfAAnalysisTest, FindsTokensInsideCompressedStreams)
{
    // A stream compressed with zlib holding the token, as object streams do.
    const std::string compressed(
        "\x78\x9c\xd3\xf7\x2f\x2d\x29\x28\x2d\xf1\xcc\x2b\x49\xcd\x2b\x29\x06\x00\x28\x48\x05\xa6", 22);
    // Wrapping the bytes in an object with a FlateDecode filter means the token can only be found
    // by inflating the stream.
    const std::string pdf = "1 0 obj << /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream\nendobj\n";
    EXPECT_TRUE(kvpdf::pdfContainsToken(pdf, "/OutputIntents"));
    EXPECT_FALSE(kvpdf::pdfContainsToken(pdf, "/GTS_PDFA1"));
    // A plain generated PDF carries no PDF/A markers, so the analysis does not report it as PDF/A.
    EXPECT_FALSE(kvpdf::analysePdfA(samplepdf::makePdf({ "Plain" })).isPdfA());
}
} // namespace
