#pragma once

// A password-protected PDF for the tests, made by Ghostscript from PostScript.

#include "platform/pdf/GhostscriptRun.h"
#include "platform/pdf/PrivateFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace samplepdf
{
// A one-page PDF that opens only with the password "secret", made by Ghostscript.
inline std::string makeEncryptedPdf()
{
    kvpdf::PrivateFolder folder;
    const std::string source = folder.file("page.ps");
    const std::string target = folder.file("locked.pdf");
    std::ofstream(source) << "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Locked) show showpage\n";
    kvpdf::GhostscriptRun run({ "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sOwnerPassword=owner",
                                "-sUserPassword=secret", "-dEncryptionR=3", "-dKeyLength=128", "-sOutputFile=" + target,
                                source });
    EXPECT_EQ(0, run.run()) << run.getOutput();
    std::ifstream file(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace samplepdf
