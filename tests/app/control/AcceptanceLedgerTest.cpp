// The accepted documents whose copy is not in the holder's folder yet outlive the program: the ledger's file is
// read back by the next start, each holder keeps their own entries, and lines that are not a holder and a
// document name are left out. What stands at the record's name is read as data: a link, a pipe, another
// user's file or a file over the caps gives no entry, takes no accept and is left as it is, with advice the
// holder can follow; two ledgers on one file keep each other's entries.

#include "app/followup/AcceptanceLedger.h"
#include "app/application/Translations.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Verdict = AcceptanceLedger::LoadVerdict;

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
        EXPECT_TRUE(ledger.accepted(dave, "AbCdEf0123456789.0001"));
        EXPECT_TRUE(ledger.accepted(dave, "ABCDEF0123456789.0001")); // the same document in another case
        EXPECT_TRUE(ledger.accepted(erin, "FEDCBA9876543210.0002"));
        EXPECT_TRUE(ledger.accepted(dave, "FEDCBA9876543210.0003"));
    }
    AcceptanceLedger restarted(file);
    EXPECT_EQ(restarted.loadVerdict(), Verdict::read);
    // Kept as the portal gave it: the fetch asks for that name.
    EXPECT_EQ(restarted.outstanding(dave),
              (std::vector<juce::String> { "AbCdEf0123456789.0001", "FEDCBA9876543210.0003" }));
    EXPECT_EQ(restarted.outstanding(erin), (std::vector<juce::String> { "FEDCBA9876543210.0002" }));
    EXPECT_TRUE(restarted.holds(dave, "abcdef0123456789.0001"));
    EXPECT_FALSE(restarted.holds(erin, "ABCDEF0123456789.0001"));

    EXPECT_TRUE(restarted.settled(dave, "ABCDEF0123456789.0001"));
    EXPECT_TRUE(restarted.settled(erin, "FEDCBA9876543210.0002"));
    EXPECT_EQ(AcceptanceLedger(file).outstanding(dave), (std::vector<juce::String> { "FEDCBA9876543210.0003" }));
    EXPECT_TRUE(AcceptanceLedger(file).outstanding(erin).empty());
    EXPECT_TRUE(restarted.settled(dave, "FEDCBA9876543210.0003"));
    EXPECT_FALSE(file.exists()) << "an empty ledger leaves no file";
    EXPECT_TRUE(restarted.settled(dave, "FEDCBA9876543210.0003")) << "nothing left to settle";
    EXPECT_FALSE(file.exists());
}

TEST_F(AcceptanceLedgerTest, TheRecordIsWrittenForTheHolderOnly)
{
    ASSERT_TRUE(folder.createDirectory());
    AcceptanceLedger ledger(file);
    ASSERT_TRUE(ledger.accepted(dave, "ABCDEF0123456789.0001"));
    struct stat status
    {
    };
    ASSERT_EQ(::lstat(file.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the record names the documents its holder accepted";
    EXPECT_EQ(file.loadFileAsString(), "8.0.0.0.4\tABCDEF0123456789.0001\n");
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
                                     "8.0.0.0.4\tabcdef0123456789.0001\n"
                                     "8.0.0.0.4\t" +
                                     juce::String::repeatedString("A", 65) + "\n"));
    AcceptanceLedger ledger(file);
    EXPECT_EQ(ledger.loadVerdict(), Verdict::read);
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
    EXPECT_EQ(ledger.loadVerdict(), Verdict::read);
    EXPECT_TRUE(ledger.outstanding(dave).empty());
}

/** A record of count entries for dave, one line each. */
std::string recordOf(int count)
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += "8.0.0.0.4\tABCDEF0123456789." + std::to_string(1000 + index) + "\n";
    return text;
}

/** What stands at the record's name, as the test left it: to tell that the ledger left it so. */
std::string describeAt(const juce::File& at)
{
    struct stat status
    {
    };
    if (::lstat(at.getFullPathName().toRawUTF8(), &status) != 0)
        return "nothing";
    std::string kind = S_ISLNK(status.st_mode)    ? "link"
                       : S_ISFIFO(status.st_mode) ? "fifo"
                       : S_ISDIR(status.st_mode)  ? "folder"
                                                  : "file";
    return kind + " of " + std::to_string(status.st_size) + " bytes, owner " + std::to_string(status.st_uid);
}

TEST_F(AcceptanceLedgerTest, WhatIsNotARecordOfTheHoldersGivesNoEntryAndTakesNoAccept)
{
    struct Case
    {
        const char* name;
        std::function<bool(const juce::File& at, const juce::File& beside)> make;
        Verdict verdict;
    };
    const auto writeText = [](const juce::File& at, const std::string& text)
    { return at.replaceWithData(text.data(), text.size()); };
    const std::vector<Case> cases {
        { "a pipe",
          [](const juce::File& at, const juce::File&) { return ::mkfifo(at.getFullPathName().toRawUTF8(), 0600) == 0; },
          Verdict::notARecord },
        { "a link to an endless device",
          [](const juce::File& at, const juce::File&)
          { return ::symlink("/dev/zero", at.getFullPathName().toRawUTF8()) == 0; },
          Verdict::notARecord },
        { "a link to a sound record",
          [&](const juce::File& at, const juce::File& beside)
          {
              return writeText(beside, recordOf(1)) &&
                     ::symlink(beside.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
          },
          Verdict::notARecord },
        { "a file one byte over the size cap",
          [&](const juce::File& at, const juce::File&)
          {
              auto text = recordOf(1);
              text.resize(acceptancerecord::largestBytes + 1, '\n');
              return writeText(at, text);
          },
          Verdict::overCap },
        { "a file of one entry more than the cap",
          [&](const juce::File& at, const juce::File&)
          { return writeText(at, recordOf(int(acceptancerecord::mostEntries) + 1)); },
          Verdict::full },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(testCase.make(file, folder.getChildFile("elsewhere")));
        const auto before = describeAt(file);
        AcceptanceLedger ledger(file);
        EXPECT_EQ(ledger.loadVerdict(), testCase.verdict);
        EXPECT_TRUE(ledger.outstanding(dave).empty()) << "nothing is fetched from it";
        auto why = Verdict::read;
        EXPECT_FALSE(ledger.accepted(dave, "FEDCBA9876543210.0009", &why)) << "an accept it cannot hold is not sent";
        EXPECT_EQ(why, testCase.verdict) << "the accept names the cause";
        EXPECT_FALSE(ledger.holds(dave, "ABCDEF0123456789.1000"));
        EXPECT_FALSE(ledger.settled(dave, "ABCDEF0123456789.1000"));
        EXPECT_EQ(ledger.loadVerdict(), testCase.verdict);
        EXPECT_EQ(describeAt(file), before) << "what stands there is left as it is";
    }
}

TEST_F(AcceptanceLedgerTest, AnotherUsersFileIsNotTheRecord)
{
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText(recordOf(1)));
    if (::chown(file.getFullPathName().toRawUTF8(), ::geteuid() + 1, ::getegid()) != 0)
        GTEST_SKIP() << "only a privileged test gives a file to another user";
    AcceptanceLedger ledger(file);
    EXPECT_EQ(ledger.loadVerdict(), Verdict::notARecord);
    EXPECT_TRUE(ledger.outstanding(dave).empty());
    EXPECT_FALSE(ledger.accepted(dave, "FEDCBA9876543210.0009"));
}

/**
    What an accept refused by each record tells, in English and then in French, as another user sees it: asked in
    a child process that becomes that user. None when that could not be done.
*/
std::vector<juce::String> ledgerRefusalsSeenBy(uid_t user, gid_t group, const std::vector<juce::File>& records)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        if (::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(1);
        std::string told;
        for (const bool french : { false, true })
        {
            juce::LocalisedStrings::setCurrentMappings(
                french ? new juce::LocalisedStrings(juce::String::fromUTF8(translations::frenchText), false) : nullptr);
            for (const auto& record : records)
            {
                AcceptanceLedger ledger(record);
                auto why = Verdict::read;
                if (ledger.accepted(u"8.0.0.0.4", "FEDCBA9876543210.0009", &why))
                    ::_exit(2);
                told += ledger.acceptRefusal(why).toStdString();
                told.push_back('\0');
            }
        }
        const bool written = ::write(channel[1], told.data(), told.size()) == ssize_t(told.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, std::size_t(count));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<juce::String> texts;
    for (std::size_t from = 0, end; (end = told.find('\0', from)) != std::string::npos; from = end + 1)
        texts.push_back(juce::String::fromUTF8(told.data() + from, int(end - from)));
    return texts;
}

// Another user's record in a shared folder is theirs to move: the holder is told whom to ask and how to go on
// without them. In a folder the holder may change, moving it is theirs to do.
TEST_F(AcceptanceLedgerTest, AnotherUsersRecordInASharedFolderGetsAdviceTheHolderCanFollow)
{
    const auto* owner = ::getpwnam("daemon");
    const uid_t ownerId = owner == nullptr ? 0 : owner->pw_uid;
    const auto* holder = ::getpwnam("nobody");
    const uid_t holderId = holder == nullptr ? 0 : holder->pw_uid;
    const gid_t holderGroup = holder == nullptr ? 0 : holder->pw_gid;
    if (::geteuid() != 0 || ownerId == 0 || holderId == 0)
        GTEST_SKIP() << "only a privileged test acts as two other users";
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    std::vector<juce::File> records;
    for (const auto& [name, mode] : { std::pair<const char*, mode_t> { "shared", 01777 }, { "open", 0777 } })
    {
        const auto inside = folder.getChildFile(name);
        ASSERT_TRUE(inside.createDirectory());
        ASSERT_EQ(::chmod(inside.getFullPathName().toRawUTF8(), mode), 0);
        records.push_back(inside.getChildFile(".tarnil-accepted"));
        ASSERT_TRUE(records.back().replaceWithText(juce::String(recordOf(1))));
        ASSERT_EQ(::chown(records.back().getFullPathName().toRawUTF8(), ownerId, owner->pw_gid), 0);
    }
    const auto told = ledgerRefusalsSeenBy(holderId, holderGroup, records);
    ASSERT_EQ(told.size(), 4u) << "the other user's view could not be had";
    EXPECT_TRUE(told[0].contains("ask daemon to move it out of the way")) << told[0];
    EXPECT_FALSE(told[0].contains("Move it out of the way")) << told[0];
    EXPECT_TRUE(told[1].contains("Move it out of the way, then accept again.")) << told[1];
    EXPECT_TRUE(told[2].contains(juce::String::fromUTF8("demandez \xc3\xa0 daemon de la d\xc3\xa9placer"))) << told[2];
    EXPECT_FALSE(told[2].contains(juce::String::fromUTF8("D\xc3\xa9placez-la"))) << told[2];
    EXPECT_TRUE(told[3].contains(juce::String::fromUTF8("D\xc3\xa9placez-la ailleurs"))) << told[3];
}

TEST_F(AcceptanceLedgerTest, AFullRecordTakesNoFurtherAcceptAndIsLeftWhole)
{
    ASSERT_TRUE(folder.createDirectory());
    const auto full = recordOf(int(acceptancerecord::mostEntries));
    ASSERT_TRUE(file.replaceWithData(full.data(), full.size()));
    AcceptanceLedger ledger(file);
    EXPECT_EQ(ledger.loadVerdict(), Verdict::read);
    EXPECT_EQ(ledger.outstanding(dave).size(), acceptancerecord::mostEntries);
    EXPECT_TRUE(ledger.accepted(dave, "abcdef0123456789.1000")) << "already held";
    auto why = Verdict::read;
    EXPECT_FALSE(ledger.accepted(dave, "FEDCBA9876543210.0009", &why));
    EXPECT_EQ(why, Verdict::full);
    EXPECT_EQ(file.loadFileAsString().toStdString(), full);
    EXPECT_TRUE(ledger.settled(dave, "ABCDEF0123456789.1000"));
    EXPECT_TRUE(ledger.accepted(dave, "FEDCBA9876543210.0009")) << "a place became free";
}

TEST_F(AcceptanceLedgerTest, TwoLedgersOnOneFileKeepEachOthersEntries)
{
    ASSERT_TRUE(folder.createDirectory());
    AcceptanceLedger first(file);
    AcceptanceLedger second(file);
    EXPECT_TRUE(first.accepted(dave, "ABCDEF0123456789.0001"));
    EXPECT_TRUE(second.accepted(erin, "ABCDEF0123456789.0002"));
    EXPECT_TRUE(first.accepted(dave, "ABCDEF0123456789.0003"));
    EXPECT_TRUE(second.accepted(dave, "ABCDEF0123456789.0004"));
    EXPECT_TRUE(first.settled(erin, "ABCDEF0123456789.0002")) << "the other's entry, settled here";
    EXPECT_EQ(second.outstanding(dave), (std::vector<juce::String> { "ABCDEF0123456789.0001", "ABCDEF0123456789.0003",
                                                                     "ABCDEF0123456789.0004" }));
    EXPECT_TRUE(AcceptanceLedger(file).outstanding(erin).empty());
}

TEST_F(AcceptanceLedgerTest, LedgersWritingAtOnceLoseNoEntry)
{
    ASSERT_TRUE(folder.createDirectory());
    const int each = 20;
    const auto acceptAll = [this](const std::u16string& holder)
    {
        AcceptanceLedger ledger(file);
        for (int index = 0; index < each; ++index)
            EXPECT_TRUE(ledger.accepted(holder, "ABCDEF0123456789." + juce::String(1000 + index)));
    };
    std::thread other(acceptAll, erin);
    acceptAll(dave);
    other.join();
    AcceptanceLedger after(file);
    EXPECT_EQ(after.outstanding(dave).size(), std::size_t(each));
    EXPECT_EQ(after.outstanding(erin).size(), std::size_t(each));
}
// Another program that holds the record's lock longer than a change takes: the accept is not kept, and says so.
TEST_F(AcceptanceLedgerTest, ALockHeldByAnotherProgramIsNamed)
{
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText(juce::String(recordOf(1))));
    // A descriptor of its own, as another program's: its lock is not this ledger's.
    const int other = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    AcceptanceLedger ledger(file);
    EXPECT_EQ(ledger.loadVerdict(), Verdict::read) << "a reader takes no lock";
    auto why = Verdict::read;
    EXPECT_FALSE(ledger.accepted(dave, "FEDCBA9876543210.0009", &why));
    EXPECT_EQ(why, Verdict::heldElsewhere);
    ::close(other);
    EXPECT_TRUE(ledger.accepted(dave, "FEDCBA9876543210.0009"));
}

// An entry refused on trust is held back on a key; the hold is read back, lifted by accepting again, and goes
// with its entry. Its line is one an older program leaves out while it keeps the entry's own line, which stays
// as that program writes it.
TEST_F(AcceptanceLedgerTest, AHoldIsKeptBesideItsEntryInALineOlderProgramsLeaveOut)
{
    ASSERT_TRUE(folder.createDirectory());
    const std::string key = "0001:0002:0003:0004:0005:0006:0007:0008=0a1b2c";
    {
        AcceptanceLedger ledger(file);
        ASSERT_TRUE(ledger.accepted(dave, "ABCDEF0123456789.0001"));
        ASSERT_TRUE(ledger.accepted(dave, "ABCDEF0123456789.0002"));
        EXPECT_TRUE(ledger.holdBack(dave, "abcdef0123456789.0001", key));
        EXPECT_FALSE(ledger.holdBack(dave, "ABCDEF0123456789.0002", "a key\twith a tab"));
        EXPECT_TRUE(ledger.holdBack(erin, "ABCDEF0123456789.0002", key)) << "nothing to hold: erin has no entry";
    }
    const auto text = file.loadFileAsString().toStdString();
    EXPECT_EQ(text.rfind("8.0.0.0.4\tABCDEF0123456789.0001\n8.0.0.0.4\tABCDEF0123456789.0002\n", 0), 0u) << text;
    // Read as a program without holds reads it: the name runs from the first tab to the line's end.
    int holdLines = 0;
    for (const auto& line : juce::StringArray::fromLines(juce::String(text)))
    {
        const auto name = line.fromFirstOccurrenceOf("\t", false, false).toStdString();
        if (!acceptancerecord::isDocumentName(name) && !line.isEmpty())
            ++holdLines;
    }
    EXPECT_EQ(holdLines, 1) << text;

    AcceptanceLedger restarted(file);
    EXPECT_EQ(restarted.heldBackOn(dave, "ABCDEF0123456789.0001"), key);
    EXPECT_EQ(restarted.heldBackOn(dave, "ABCDEF0123456789.0002"), "");
    EXPECT_EQ(restarted.heldBackOn(erin, "ABCDEF0123456789.0002"), "");
    EXPECT_EQ(restarted.outstanding(dave).size(), 2u) << "a held entry stays";
    // A record written by a program without holds reads as before: no hold.
    ASSERT_TRUE(file.replaceWithText("8.0.0.0.4\tABCDEF0123456789.0001\n"));
    EXPECT_EQ(restarted.heldBackOn(dave, "ABCDEF0123456789.0001"), "");
    EXPECT_TRUE(restarted.holdBack(dave, "ABCDEF0123456789.0001", key));

    EXPECT_TRUE(restarted.accepted(dave, "ABCDEF0123456789.0001")) << "accepted again";
    EXPECT_EQ(restarted.heldBackOn(dave, "ABCDEF0123456789.0001"), "");
    EXPECT_TRUE(restarted.holdBack(dave, "ABCDEF0123456789.0001", key));
    EXPECT_TRUE(restarted.release(dave, "ABCDEF0123456789.0001"));
    EXPECT_EQ(restarted.heldBackOn(dave, "ABCDEF0123456789.0001"), "");
    EXPECT_TRUE(restarted.holdBack(dave, "ABCDEF0123456789.0001", key));
    EXPECT_TRUE(restarted.settled(dave, "ABCDEF0123456789.0001"));
    EXPECT_FALSE(file.exists()) << "the hold goes with its entry";
}

// Holds only spare fetches: a record too full of them for one more entry or hold drops the oldest.
TEST_F(AcceptanceLedgerTest, HoldsGiveWayToAnAccept)
{
    ASSERT_TRUE(folder.createDirectory());
    const std::u16string longHolder(200, u'x');
    const std::string key(acceptancerecord::longestKey, 'k');
    AcceptanceLedger ledger(file);
    for (int index = 0; index < 150; ++index)
    {
        const auto name = "ABCDEF0123456789." + juce::String(1000 + index);
        ASSERT_TRUE(ledger.accepted(longHolder, name));
        ASSERT_TRUE(ledger.holdBack(longHolder, name, key));
    }
    EXPECT_TRUE(ledger.accepted(longHolder, "ABCDEF0123456789.9999"));
    EXPECT_EQ(ledger.outstanding(longHolder).size(), 151u);
    EXPECT_LE(file.getSize(), juce::int64(acceptancerecord::largestBytes));
    EXPECT_EQ(ledger.heldBackOn(longHolder, "ABCDEF0123456789.1149"), key) << "the newest hold stays";
    EXPECT_EQ(ledger.heldBackOn(longHolder, "ABCDEF0123456789.1000"), "") << "the oldest went first";
}

// A copy refused as damaged counts the starts it was refused at, and an entry keeps the words it was accepted
// under, each in a line that a program knowing only holds, or no holds, leaves out while it keeps the entry's own
// line. The latest refusal replaces a hold; accepting again drops the count; settling drops every line.
TEST_F(AcceptanceLedgerTest, RefusalCountsAndWordsAreKeptInLinesOlderProgramsLeaveOut)
{
    ASSERT_TRUE(folder.createDirectory());
    const juce::String first = "ABCDEF0123456789.0001";
    const juce::String second = "ABCDEF0123456789.0002";
    const auto longName = juce::String::repeatedString(juce::String::fromUTF8("\xc3\xa9"), 100);
    const AcceptanceLedger::Words words { "AD-2027-005", "Works\tcontract\n2027", longName };
    {
        AcceptanceLedger ledger(file);
        ASSERT_TRUE(ledger.accepted(dave, first, nullptr, &words));
        ASSERT_TRUE(ledger.accepted(dave, second));
        EXPECT_EQ(ledger.refusedAtAStart(dave, first.toLowerCase()), 1);
        EXPECT_EQ(ledger.refusedAtAStart(dave, first), 2);
        EXPECT_EQ(ledger.refusedAtAStart(erin, first), 0) << "erin has no such entry";
    }
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("8.0.0.0.4\t" + first + "\n8.0.0.0.4\t" + second + "\n")) << text;
    // Read as older programs read it: the name runs from the first tab to the end, a hold's key from the second.
    const auto lines = juce::StringArray::fromLines(text);
    int newLines = 0;
    for (int index = 2; index < lines.size(); ++index)
    {
        if (lines[index].isEmpty())
            continue;
        ++newLines;
        const auto name = lines[index].fromFirstOccurrenceOf("\t", false, false);
        EXPECT_FALSE(acceptancerecord::isDocumentName(name.toStdString())) << lines[index];
        EXPECT_FALSE(acceptancerecord::isHoldKey(name.fromFirstOccurrenceOf("\t", false, false).toStdString()))
            << lines[index];
    }
    EXPECT_EQ(newLines, 2) << text;

    AcceptanceLedger restarted(file);
    auto kept = restarted.keptFor(dave);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].refusedStarts, 2);
    EXPECT_EQ(kept[0].words.reference, "AD-2027-005");
    EXPECT_EQ(kept[0].words.subject, "Works contract 2027") << "a line's own breaks never come from its words";
    EXPECT_LE(kept[0].words.sender.getNumBytesAsUTF8(), acceptancerecord::longestWords);
    EXPECT_TRUE(longName.startsWith(kept[0].words.sender)) << "cut whole";
    EXPECT_EQ(kept[1].refusedStarts, 0);
    EXPECT_TRUE(kept[1].words.reference.isEmpty());

    const std::string key = "0001:0002:0003:0004:0005:0006:0007:0008=0a1b2c";
    ASSERT_TRUE(restarted.holdBack(dave, second, key));
    EXPECT_EQ(restarted.refusedAtAStart(dave, second), 1);
    EXPECT_EQ(restarted.heldBackOn(dave, second), "") << "the latest refusal is no key question";

    const AcceptanceLedger::Words other { "OTHER", "Other", "Someone" };
    EXPECT_TRUE(restarted.nameIfUnnamed(dave, first, other));
    EXPECT_TRUE(restarted.nameIfUnnamed(dave, second, other));
    ASSERT_TRUE(restarted.accepted(dave, first)) << "accepted again";
    kept = restarted.keptFor(dave);
    EXPECT_EQ(kept[0].refusedStarts, 0);
    EXPECT_EQ(kept[0].words.reference, "AD-2027-005") << "named once, by the accept";
    EXPECT_EQ(kept[1].words.reference, "OTHER");

    EXPECT_TRUE(restarted.settled(dave, first));
    EXPECT_FALSE(file.loadFileAsString().contains(first)) << file.loadFileAsString();
}
} // namespace
