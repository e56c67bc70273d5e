#pragma once

// Small valid PDFs written by code for the PDF tests: US Letter pages
// (612 x 792 points), each with one line of Helvetica text near the top left.

#include <cstdio>
#include <string>
#include <vector>

namespace samplepdf
{
/** Where the text of a page lies, in points from the top left corner. */
constexpr int textLeft = 72;
constexpr int textTop = 60;
constexpr int textBottom = 100;
constexpr int pageWidthPoints = 612;
constexpr int pageHeightPoints = 792;

/** A PDF with one page per text, each text drawn at 48 points. */
inline std::string makePdf(const std::vector<std::string>& pageTexts)
{
    std::vector<std::string> objects;
    const int pageCount = static_cast<int>(pageTexts.size());
    // 1 catalog, 2 pages, 3 font, then a page and its content per text.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pageCount; ++i)
    {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                          ">> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        const std::string content = "BT /F1 48 Tf 72 " + std::to_string(pageHeightPoints - textTop - 35) + " Td (" +
                                    pageTexts[static_cast<std::size_t>(i)] + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets)
    {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

/** The same PDF with a wrong cross-reference offset: readers must repair it. */
inline std::string makeDamagedPdf(const std::vector<std::string>& pageTexts)
{
    std::string pdf = makePdf(pageTexts);
    const std::size_t start = pdf.rfind("startxref");
    return pdf.substr(0, start) + "startxref\n12\n%%EOF\n";
}

/** Bytes that start like a PDF and are nothing of the kind. */
inline std::string makeGarbage()
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "%PDF-1.4 this is not a PDF document at all\n";
    return text;
}
} // namespace samplepdf
