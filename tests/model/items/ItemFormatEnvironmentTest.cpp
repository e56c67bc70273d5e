/*
 * Registers the global environment before any test runs and checks that the reader, writer and
 * process schema it installs are the ones in place.
 */
#include "ItemFormatEnvironment.h"

#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

namespace
{
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new tarniltest::ItemFormatEnvironment);

TEST(ItemFormatEnvironment, InstallsReaderWriterAndSchema)
{
    EXPECT_EQ(kvdoc::itemReader, &kvdoc::indentedSerializerIn);
    EXPECT_EQ(kvdoc::itemWriter, &kvdoc::binarySerializerOut);
    // Pins the entry count of the built schema, so adding or removing a schema entry fails here.
    EXPECT_EQ(kvdoc::processDocumentSchema()->size(), 37u);
}
} // namespace
