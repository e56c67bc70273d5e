/*
 * Tests for how the explorer service writes a WorkCommand to bytes. Each command is written by a
 * service built with no authentication and no communications, then read back into a "KXC"
 * composite, so every field can be checked as an item. The tests cover verb and work mode texts,
 * per-file and per-entry items, and the defaults used for a missing target path, culture or file
 * list.
 */
#include "services/explorer/ExplorerSupportService.h"

#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "model/items/TextItem.h"
#include "model/persons/DirectoryEntryItem.h"
#include "support/StoreDocumentModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class WorkCommandWriter : public ::testing::Test
{
protected:
    // The document model is installed once for the suite, before any bytes are written or read.
    static void SetUpTestSuite() { storetests::installDocumentModelOnce(); }

    /** The command's bytes read back into a "KXC" composite. */
    std::unique_ptr<kvdoc::CompositeItem> written(const kvservice::WorkCommand& command)
    {
        // The writer uses neither the card nor the portal.
        kvservice::ExplorerSupportService service(nullptr, nullptr);
        // The bytes are read back under the tag "KXC".
        auto item = std::make_unique<kvdoc::CompositeItem>("KXC");
        item->setValueBytes(service.writeWorkCommand(command));
        return item;
    }
};

TEST_F(WorkCommandWriter, WritesEveryFieldAsItsItem)
{
    kvservice::WorkCommand command;
    command.verb = 4;
    command.workMode = 2;
    command.sourcePath = u"/home/bob/in.kvx";
    command.targetPath = u"/home/bob/out.kvx";
    command.notes = u"two files";
    command.culture = u"fr";
    command.fileIds = { std::make_shared<std::u16string>(u"first"), std::make_shared<std::u16string>(u"second"),
                        std::make_shared<std::u16string>(u"third") };
    auto person = std::make_shared<kvinterfaces::DirectoryEntry>();
    person->setPersonType(2);
    person->setFirstName(u"Ann");
    person->setSurname(u"Roe");
    person->setBanner(u"FEA0:0000:0000:00FA:0200:0000:0100:0000");
    person->setRole(u"Witness");
    command.directoryEntries = { person };

    const auto item = written(command);
    // Verb 4 is written as "4-Open" and work mode 2 as "2-KeepSourceProduceTarget".
    EXPECT_EQ(item->getText("Verb"), u"4-Open");
    EXPECT_EQ(item->getText("WorkMode"), u"2-KeepSourceProduceTarget");
    EXPECT_EQ(item->getText("SourcePath"), u"/home/bob/in.kvx");
    EXPECT_EQ(item->getText("TargetPath"), u"/home/bob/out.kvx");
    EXPECT_EQ(item->getText("Notes"), u"two files");
    EXPECT_EQ(item->getText("Culture"), u"fr");

    kvdoc::PositionPair files;
    // File ids are written as one FileId item each, in the order of the vector.
    ASSERT_EQ(item->selectAll(files, "/Files/FileId"), 3);
    std::u16string ids;
    for (auto position = files.first; position != files.second; ++position)
        ids += static_cast<const kvdoc::TextItem&>(*position->second).value + u";";
    EXPECT_EQ(ids, u"first;second;third;");

    kvdoc::PositionPair entries;
    ASSERT_EQ(item->selectAll(entries, "/DirectoryEntries/DirectoryEntry"), 1);
    // The directory entry round-trips through DirectoryEntryItem, keeping its names, role and
    // banner.
    const auto entry = kvdoc::DirectoryEntryItem::toDirectoryEntry(*kvdoc::matchAsComposite(entries.first));
    EXPECT_EQ(entry->getSurname(), u"Roe");
    EXPECT_EQ(entry->getFirstName(), u"Ann");
    EXPECT_EQ(entry->getRole(), u"Witness");
    EXPECT_EQ(entry->getBanner(), u"FEA0:0000:0000:00FA:0200:0000:0100:0000");
}

TEST_F(WorkCommandWriter, PutsTheSourcePathAsTargetWhenThereIsNone)
{
    kvservice::WorkCommand command;
    command.verb = 1;
    command.workMode = 3;
    command.sourcePath = u"in.kvx";
    command.fileIds = { std::make_shared<std::u16string>(u"only") };
    const auto item = written(command);
    // With no target path the source path is written as the target, and culture defaults to "en".
    EXPECT_EQ(item->getText("TargetPath"), u"in.kvx");
    EXPECT_EQ(item->getText("Verb"), u"1-Create");
    EXPECT_EQ(item->getText("Culture"), u"en");
}

TEST_F(WorkCommandWriter, LeavesOutFilesWithoutFileIds)
{
    kvservice::WorkCommand command;
    command.verb = 9;
    command.sourcePath = u"in.kvx";
    std::unique_ptr<kvdoc::CompositeItem> item;
    ASSERT_NO_THROW(item = written(command)) << "an empty \"Files\" would break the schema";
    // With no file ids the Files item is omitted, while an empty DirectoryEntries item is still
    // written.
    EXPECT_FALSE(item->contains("Files"));
    EXPECT_TRUE(item->contains("DirectoryEntries"));
    EXPECT_EQ(item->getText("Verb"), u"0-Unknown") << "a verb outside the table writes entry 0";
    // The unset work mode is also written as "0-Unknown".
    EXPECT_EQ(item->getText("WorkMode"), u"0-Unknown");
}
} // namespace
