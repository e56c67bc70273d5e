// The Signatures status line's keeping of outcomes: an outcome stays beside later lines until the holder acts or
// a newer outcome comes, and names its document as the incoming list does.

#include "app/control/common/SignatureStatusLine.h"

#include <gtest/gtest.h>

namespace
{
const juce::String portalName = "0123456789ABCDEF.00001";
const juce::String outcomeLine = "@2026-01-02 03:04 - Document (" + portalName + "): the portal carried it out";

TEST(SignatureStatusLineTest, AnOutcomeStaysBesideLaterLinesUntilTheHolderActs)
{
    SignatureStatusLine line;
    line.nameDocument(portalName, "REF-7", "Lease");
    EXPECT_EQ(line.update("@2026-01-02 03:03 - you have 1 new/incoming document"),
              "@2026-01-02 03:03 - you have 1 new/incoming document");
    const auto told = "@2026-01-02 03:04 - Document (REF-7, Lease): the portal carried it out";
    EXPECT_EQ(line.keepOutcome(outcomeLine, portalName), told);
    // The periodic count goes beside the outcome, without its own time stamp.
    EXPECT_EQ(line.update("@2026-01-02 03:05 - you have 2 new/incoming documents"),
              told + juce::String("  |  you have 2 new/incoming documents"));
    EXPECT_EQ(line.update("[Dave]"), told + juce::String("  |  [Dave]"));
    EXPECT_TRUE(line.holdsOutcome());
    // A newer outcome replaces it; what stood beside goes with it.
    EXPECT_EQ(line.keepOutcome("@2026-01-02 03:06 - newer", {}), "@2026-01-02 03:06 - newer");
    // Read, the outcome goes: the line it stood over comes back, a later one beside it stays.
    EXPECT_EQ(line.holderActed(), "[Dave]");
    EXPECT_FALSE(line.holdsOutcome());
    line.keepOutcome("@2026-01-02 03:08 - newest", {});
    line.update("@2026-01-02 03:09 - 2 signatures");
    EXPECT_EQ(line.holderActed(), "@2026-01-02 03:09 - 2 signatures");
    EXPECT_EQ(line.update("@2026-01-02 03:07 - no documents"), "@2026-01-02 03:07 - no documents");
}

// What is still going on ("not yet", "asking") never pushes out what became of a request: it goes beside it.
TEST(SignatureStatusLineTest, APassingOutcomeGoesBesideAFinalOne)
{
    using Weight = SignatureStatusLine::Weight;
    SignatureStatusLine line;
    EXPECT_EQ(line.keepOutcome("@1 - A: not yet", "", Weight::passing), "@1 - A: not yet");
    // Passing after passing, or final after passing: the newer one.
    EXPECT_EQ(line.keepOutcome("@2 - A: not yet", "", Weight::passing), "@2 - A: not yet");
    EXPECT_EQ(line.keepOutcome("@3 - B: carried out", "", Weight::final), "@3 - B: carried out");
    EXPECT_EQ(line.keepOutcome("@4 - A: not yet", "", Weight::passing), "@3 - B: carried out  |  A: not yet");
    EXPECT_EQ(line.keepOutcome("@5 - A: not yet", "", Weight::passing), "@3 - B: carried out  |  A: not yet");
    EXPECT_EQ(line.update("@5 - 2 signatures"), "@3 - B: carried out  |  A: not yet  |  2 signatures");
    EXPECT_EQ(line.keptOutcome(), "@3 - B: carried out");
    // A newer final one replaces it, and what went beside it.
    EXPECT_EQ(line.keepOutcome("@6 - A: not carried out", "", Weight::final), "@6 - A: not carried out");
    EXPECT_EQ(line.holderActed(), "@5 - 2 signatures");
    EXPECT_EQ(line.keepOutcome("@7 - C: not yet", "", Weight::passing), "@7 - C: not yet");
}

TEST(SignatureStatusLineTest, TheDocumentIsNamedAsTheListShowsIt)
{
    struct Row
    {
        const char* reference;
        const char* subject;
        const char* named;
    };
    const Row rows[] = {
        { "REF-7", "Lease", "REF-7, Lease" },
        { "", "Lease", "Lease" },
        { " REF-7 ", "", "REF-7" },
        // Nothing to name it by: the portal's number stays.
        { "", " ", "0123456789ABCDEF.00001" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.named);
        SignatureStatusLine line;
        line.nameDocument(portalName, row.reference, row.subject);
        EXPECT_EQ(line.keepOutcome(outcomeLine, portalName),
                  "@2026-01-02 03:04 - Document (" + juce::String(row.named) + "): the portal carried it out");
    }
    SignatureStatusLine unnamed;
    EXPECT_EQ(unnamed.keepOutcome(outcomeLine, portalName), outcomeLine);
}
} // namespace
