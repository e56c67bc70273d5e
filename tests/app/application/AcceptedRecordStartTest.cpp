// The program itself, started in a folder where the record of accepted
// documents is something it must not read as it comes: a pipe, a link to an
// endless device, a file far over the record's size. Each start goes on to
// the window titled with the holder's name, and leaves the thing as it was.

#include "tests/app/application/ProgramTestSupport.h"
#include "tests/support/UnreadableRecord.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using programtest::countWindows;
using programtest::describeWindows;
using programtest::Program;
using programtest::waitUntil;

bool isHoldersWindow(const std::string& name)
{
    return name.rfind("Kavro client for [", 0) == 0;
}

class AcceptedRecordStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = juce::File::createTempFile("accepted-record-start");
        ASSERT_TRUE(base.getChildFile("home").createDirectory());
        ASSERT_TRUE(base.getChildFile("run").createDirectory());
        ::chmod(path("run").c_str(), 0700);
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make())
            .image.save(base.getChildFile("card.json").getFullPathName().toStdString());
    }

    void TearDown() override { base.deleteRecursively(); }

    std::vector<std::string> settings() const
    {
        return { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path("run"), "TARNIL_CARD_IMAGE=" + path("card.json"),
                 "KAVROLANG=en" };
    }

    std::string path(const std::string& name) const { return base.getChildFile(name).getFullPathName().toStdString(); }

    juce::File base;
};

TEST_F(AcceptedRecordStartTest, WhatCannotBeReadAsTheRecordStillGivesTheHoldersWindow)
{
    for (const auto& testCase : unreadablerecord::kinds())
    {
        SCOPED_TRACE(testCase.name);
        const auto work = base.getChildFile("work");
        work.deleteRecursively();
        ASSERT_TRUE(work.createDirectory());
        const auto record = path("work/.tarnil-accepted");
        ASSERT_TRUE(testCase.make(record));
        const auto before = unreadablerecord::describeThingAt(record);
        {
            Program program({}, settings(), path("work"));
            ASSERT_TRUE(program.started());
            EXPECT_TRUE(
                waitUntil([&] { return countWindows(program.pid(), isHoldersWindow) == 1 || program.hasEnded(); }))
                << describeWindows();
            EXPECT_FALSE(program.hasEnded()) << program.howItEnded() << "\n"
                                             << work.getChildFile("program-output.log").loadFileAsString();
            EXPECT_EQ(countWindows(program.pid(), isHoldersWindow), 1) << describeWindows();
        }
        EXPECT_EQ(unreadablerecord::describeThingAt(record), before);
    }
}
} // namespace
