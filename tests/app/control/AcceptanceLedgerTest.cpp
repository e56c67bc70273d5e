// The accepted documents whose copy is not in the holder's folder yet outlive the program: the ledger's file is
// read back by the next start, each holder keeps their own entries, and lines that are not a holder and a
// document name are left out.

#include "app/control/AcceptanceLedger.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class AcceptanceLedgerTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("tarnil-ledger");
    juce::File file = folder.getChildFile(".tarnil-accepted");
    const std::u16string dave = u"8.0.0.0.4";
    const std::u16string erin = u"8.0.0.0.5";
};

TEST_F(AcceptanceLedgerTest, EntriesOutliveTheProgramUntilSettled)
{
    ASSERT_TRUE(folder.createDirectory());
    {
        AcceptanceLedger ledger(file);
        ledger.accepted(dave, "abcdef0123456789.0001");
        ledger.accepted(dave, "ABCDEF0123456789.0001"); // the same document, named as the portal does
        ledger.accepted(erin, "FEDCBA9876543210.0002");
        ledger.accepted(dave, "FEDCBA9876543210.0003");
    }
    AcceptanceLedger restarted(file);
    EXPECT_EQ(restarted.outstanding(dave),
              (std::vector<juce::String> { "ABCDEF0123456789.0001", "FEDCBA9876543210.0003" }));
    EXPECT_EQ(restarted.outstanding(erin), (std::vector<juce::String> { "FEDCBA9876543210.0002" }));
    EXPECT_TRUE(restarted.holds(dave, "abcdef0123456789.0001"));
    EXPECT_FALSE(restarted.holds(erin, "ABCDEF0123456789.0001"));

    restarted.settled(dave, "ABCDEF0123456789.0001");
    restarted.settled(erin, "FEDCBA9876543210.0002");
    EXPECT_EQ(AcceptanceLedger(file).outstanding(dave), (std::vector<juce::String> { "FEDCBA9876543210.0003" }));
    EXPECT_TRUE(AcceptanceLedger(file).outstanding(erin).empty());
    restarted.settled(dave, "FEDCBA9876543210.0003");
    EXPECT_FALSE(file.exists()) << "an empty ledger leaves no file";
}

TEST_F(AcceptanceLedgerTest, AnEntryIsKeptOnlyOnceItsFileIsWritten)
{
    ASSERT_TRUE(folder.createDirectory());
    // A folder that holds a file, where the file goes: it cannot be replaced, whoever runs the test.
    ASSERT_TRUE(file.getChildFile("kept").create());
    AcceptanceLedger ledger(file);
    EXPECT_FALSE(ledger.accepted(dave, "ABCDEF0123456789.0001"));
    EXPECT_FALSE(ledger.holds(dave, "ABCDEF0123456789.0001"));
    EXPECT_FALSE(ledger.mayHaveLeft(dave, "ABCDEF0123456789.0001")) << "an accept not recorded is not sent";
    // A name the ledger never keeps asks for no write.
    EXPECT_TRUE(ledger.accepted(dave, "../elsewhere"));
    EXPECT_TRUE(ledger.mayHaveLeft(dave, "../elsewhere"));

    ASSERT_TRUE(file.deleteRecursively());
    EXPECT_TRUE(ledger.accepted(dave, "ABCDEF0123456789.0001"));
    EXPECT_TRUE(ledger.mayHaveLeft(dave, "ABCDEF0123456789.0001"));
    EXPECT_EQ(AcceptanceLedger(file).outstanding(dave), (std::vector<juce::String> { "ABCDEF0123456789.0001" }));
}

TEST_F(AcceptanceLedgerTest, OnlyAHolderAndADocumentNameAreReadBack)
{
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText("8.0.0.0.4\tABCDEF0123456789.0001\n"
                                     "8.0.0.0.4\t../../etc/passwd\n"
                                     "8.0.0.0.4\tA/B\n"
                                     "8.0.0.0.4\t..\n"
                                     "\tABCDEF0123456789.0002\n"
                                     "8.0.0.0.4\n"
                                     "8.0.0.0.4\t" +
                                     juce::String::repeatedString("A", 65) + "\n"));
    AcceptanceLedger ledger(file);
    EXPECT_EQ(ledger.outstanding(dave), (std::vector<juce::String> { "ABCDEF0123456789.0001" }));
    // A name that could leave the folder or the portal path is never taken.
    ledger.accepted(dave, "../x");
    ledger.accepted(dave, "");
    EXPECT_EQ(ledger.outstanding(dave).size(), 1u);
}

TEST_F(AcceptanceLedgerTest, AFolderThatCannotBeReadGivesAnEmptyLedger)
{
    // No folder at all: nothing is owed, and nothing fails.
    AcceptanceLedger ledger(folder.getChildFile("missing").getChildFile(".tarnil-accepted"));
    EXPECT_TRUE(ledger.outstanding(dave).empty());
}
} // namespace
