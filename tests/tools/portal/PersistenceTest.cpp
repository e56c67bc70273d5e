// The state on disk: saved after every change, read back by a new emulator, refused when damaged.

#include "PortalTestSupport.h"

#include "tools/portal/StateStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace portaltest;
namespace fs = std::filesystem;

namespace
{
// Each test gets its own new directory. mkdtemp rewrites the trailing XXXXXX in place, so pattern
// then holds the created path. TearDown removes it and ignores removal errors.
class PersistenceTest : public PortalTest
{
protected:
    void SetUp() override
    {
        PortalTest::SetUp();
        char pattern[] = "/tmp/kavro-portal-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        PortalTest::TearDown();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    std::string directory;
};

// Compares two states field by field. Documents and copies must be in the same order in both, and
// entry times are compared as ISO text.
void expectSameState(const kvportal::PortalState& left, const kvportal::PortalState& right)
{
    ASSERT_EQ(left.documents.size(), right.documents.size());
    EXPECT_EQ(left.storeCounter, right.storeCounter);
    for (std::size_t index = 0; index < left.documents.size(); ++index)
    {
        const kvportal::RegisteredDocument& a = left.documents[index];
        const kvportal::RegisteredDocument& b = right.documents[index];
        EXPECT_EQ(a.submissionUid, b.submissionUid);
        EXPECT_EQ(a.sealedText, b.sealedText);
        EXPECT_EQ(a.journal, b.journal);
        EXPECT_EQ(a.signatures, b.signatures);
        EXPECT_EQ(a.sealDigest, b.sealDigest);
        EXPECT_EQ(a.contentDigest, b.contentDigest);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.nextEventNumber, b.nextEventNumber);
        ASSERT_EQ(a.copies.size(), b.copies.size());
        for (std::size_t copy = 0; copy < a.copies.size(); ++copy)
        {
            EXPECT_EQ(a.copies[copy].notice, b.copies[copy].notice);
            EXPECT_EQ(a.copies[copy].invitation, b.copies[copy].invitation);
            EXPECT_EQ(a.copies[copy].store, b.copies[copy].store);
            EXPECT_EQ(a.copies[copy].status, b.copies[copy].status);
            EXPECT_EQ(a.copies[copy].decision, b.copies[copy].decision);
            EXPECT_EQ(a.copies[copy].enteredStore.formatIso(), b.copies[copy].enteredStore.formatIso());
            EXPECT_EQ(a.copies[copy].archived, b.copies[copy].archived);
        }
    }
}

TEST_F(PersistenceTest, ANewEmulatorGoesOnFromTheSavedStateAndAnswersAlike)
{
    // Once a state directory is set, the emulator writes its state after each change, as the
    // exists check below relies on.
    emulator->setStateDirectory(directory);
    const Registration executed = registerDocument("alice", { bobContractor });
    ASSERT_EQ(accept("bob", executed.name(1)).status, 200);
    ASSERT_EQ(signRemotely("bob", executed.name(1)).status, 200);
    // false means Carol does not sign before sealing; this copy is left unanswered.
    const Registration pending = registerDocument("carol", { { "bob", 1, "" } }, false);
    ASSERT_EQ(put(ownerPath("alice") + "/tarnil/" + executed.name(0) + "/archive/order", placeholderBody).status, 200);
    // Saved after every change, with no call of ours.
    ASSERT_TRUE(kvportal::StateStore::exists(directory));
    // Replies are captured before stopping so the reloaded emulator can be checked to answer byte
    // for byte alike.
    const std::string trailer =
        put(ownerPath("alice") + "/store/3/tarnil/" + executed.name(0) + "/trailer", placeholderBody).body;
    const std::string listing = put(ownerPath("bob") + "/store/0/list", placeholderBody).body;
    const kvportal::PortalState before = emulator->snapshot();
    emulator->stop();

    // The new emulator is built with default options, and it loads the same world before the saved
    // state and before starting.
    emulator = std::make_unique<kvportal::PortalEmulator>();
    emulator->loadWorld(smallWorld());
    emulator->loadState(directory);
    ASSERT_GT(emulator->start(), 0);
    expectSameState(before, emulator->snapshot());
    EXPECT_EQ(put(ownerPath("alice") + "/store/3/tarnil/" + executed.name(0) + "/trailer", placeholderBody).body,
              trailer);
    EXPECT_EQ(put(ownerPath("bob") + "/store/0/list", placeholderBody).body, listing);
    // And it goes on: the pending copy can still be answered.
    EXPECT_EQ(refuse("bob", pending.name(1)).status, 200);
}

TEST_F(PersistenceTest, ADamagedStateIsRefusedAndNothingOutsideItsFolderIsRead)
{
    registerDocument("alice", { bobContractor });
    emulator->saveState(directory);
    const std::string stateFile = directory + "/state.json";
    std::ifstream in(stateFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const kvportal::PortalState saved = emulator->snapshot();
    const std::string uid = saved.documents.front().submissionUid;

    std::string escaping = text;
    // Replaces the first occurrence of the UID in state.json with a path climbing out of the
    // folder; load must throw rather than follow it.
    escaping.replace(escaping.find(uid), uid.size(), "../../../../etc");
    std::ofstream(stateFile, std::ios::trunc) << escaping;
    kvportal::PortalState state;
    EXPECT_THROW(kvportal::StateStore::load(state, directory), std::runtime_error);

    // Text that is not JSON must also be refused.
    std::ofstream(stateFile, std::ios::trunc) << "{ not json";
    EXPECT_THROW(kvportal::StateStore::load(state, directory), std::runtime_error);

    // Restores the valid text but deletes one document's journal file. The load still throws, and
    // the same state object is left with no documents after these failed loads.
    std::ofstream(stateFile, std::ios::trunc) << text;
    fs::remove(directory + "/documents/" + uid + "/journal.item");
    EXPECT_THROW(kvportal::StateStore::load(state, directory), std::runtime_error);
    EXPECT_TRUE(state.documents.empty());
}

} // namespace
