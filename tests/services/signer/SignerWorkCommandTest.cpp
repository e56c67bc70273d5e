#include "support/SignerCardBench.h"

#include "model/base/Enumerations.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/TextItem.h"
#include "model/persons/DirectoryEntryItem.h"

#include <gtest/gtest.h>

namespace signertest
{
namespace
{
/** Work commands need no card: the service runs without one. */
class SignerWorkCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { installDocumentModel(); }

    kvservice::WorkCommand read(const kvdoc::CompositeItem& command)
    {
        kvservice::SignerSupportService service(nullptr, nullptr);
        return service.readWorkCommand(command.getValueBytes(nullptr));
    }

    static std::unique_ptr<kvdoc::CompositeItem> command(const std::u16string& verb)
    {
        auto record = std::make_unique<kvdoc::CompositeItem>("KXC");
        record->addChild(std::make_unique<kvdoc::TextItem>("Verb", verb));
        record->addChild(std::make_unique<kvdoc::TextItem>("WorkMode", kvdoc::workModeText(2)));
        return record;
    }
};

TEST_F(SignerWorkCommandTest, ReadsEveryField)
{
    auto record = command(kvdoc::documentActionText(4));
    record->addChild(std::make_unique<kvdoc::TextItem>("Culture", u"fr"));
    record->addChild(std::make_unique<kvdoc::TextItem>("SourcePath", u"/home/alice/in.kvx"));
    record->addChild(std::make_unique<kvdoc::TextItem>("TargetPath", u"/home/alice/out.kvx"));
    record->addChild(std::make_unique<kvdoc::TextItem>("Notes", u"urgent"));
    auto files = std::make_unique<kvdoc::CompositeItem>("Files");
    for (const char16_t* id : { u"first.kvx", u"second.kvx", u"third.kvx" })
        files->addChild(std::make_unique<kvdoc::TextItem>("FileId", id));
    record->addChild(std::move(files));
    auto entries = std::make_unique<kvdoc::CompositeItem>("DirectoryEntries");
    kvinterfaces::DirectoryEntry entry;
    entry.setPersonType(2);
    entry.setSurname(u"Durand");
    entry.setFirstName(u"Bob");
    entry.setBanner(u"FEA0:0000:0000:00FA:0800:0000:0201:0203");
    entry.setRole(u"Witness");
    entries->addChild(std::make_unique<kvdoc::DirectoryEntryItem>(entry));
    record->addChild(std::move(entries));

    // Written as the explorer writes it: in the schema's order.
    kvservice::SignerSupportService service(nullptr, nullptr);
    const kvservice::WorkCommand result =
        service.readWorkCommand(record->getValueBytes(kvdoc::processDocumentSchema()));
    EXPECT_EQ(result.verb, 4);
    EXPECT_EQ(result.workMode, 2);
    EXPECT_EQ(result.culture, u"fr");
    EXPECT_EQ(result.sourcePath, u"/home/alice/in.kvx");
    EXPECT_EQ(result.targetPath, u"/home/alice/out.kvx");
    EXPECT_EQ(result.notes, u"urgent");
    ASSERT_EQ(result.fileIds.size(), 3u);
    EXPECT_EQ(*result.fileIds[0], u"first.kvx");
    EXPECT_EQ(*result.fileIds[1], u"second.kvx");
    EXPECT_EQ(*result.fileIds[2], u"third.kvx");
    ASSERT_EQ(result.directoryEntries.size(), 1u);
    EXPECT_EQ(result.directoryEntries[0]->getSurname(), u"Durand");
    EXPECT_EQ(result.directoryEntries[0]->getBanner(), u"FEA0:0000:0000:00FA:0800:0000:0201:0203");
    EXPECT_EQ(result.directoryEntries[0]->getRole(), u"Witness");
}

TEST_F(SignerWorkCommandTest, VerbsAndCultureAsStored)
{
    struct Case
    {
        std::u16string verb;
        std::int32_t expected;
    };
    for (const Case& row : { Case { u"9-Whatever follows", 9 }, Case { u"4", 4 }, Case { u"", 0 } })
    {
        const kvservice::WorkCommand result = read(*command(row.verb));
        EXPECT_EQ(result.verb, row.expected);
        // Without "Culture" the culture is empty, not "en".
        EXPECT_EQ(result.culture, u"");
        EXPECT_TRUE(result.fileIds.empty());
        EXPECT_TRUE(result.directoryEntries.empty());
    }

    auto record = command(u"1-Create");
    record->addChild(std::make_unique<kvdoc::CompositeItem>("DirectoryEntries"));
    record->removeAll("WorkMode");
    record->addChild(std::make_unique<kvdoc::BinaryItem>("WorkMode", "3", 'B'));
    const kvservice::WorkCommand result = read(*record);
    EXPECT_EQ(result.verb, 1);
    EXPECT_EQ(result.workMode, 0) << "a binary item reads as absent";
    EXPECT_TRUE(result.directoryEntries.empty());
}

TEST_F(SignerWorkCommandTest, RefusesBytesThatAreNoItems)
{
    kvservice::SignerSupportService service(nullptr, nullptr);
    try
    {
        service.readWorkCommand("{Verb~TB 3 4-O");
        ADD_FAILURE() << "no failure";
    }
    catch (const kvdoc::keCorruptedDocument& failure)
    {
        EXPECT_GE(failure.getCode(), 202);
        EXPECT_LE(failure.getCode(), 207);
    }
}
} // namespace
} // namespace signertest
