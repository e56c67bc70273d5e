#pragma once

#include "model/items/DocumentSchema.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"

#include <gtest/gtest.h>

namespace tarniltest
{
/**
    What the service factory's constructor does for the document model:
    the built schema becomes the process-wide one and the reader and writer
    of the item byte format are installed. Register it once per test binary:
    static auto* const environment = ::testing::AddGlobalTestEnvironment(new tarniltest::ItemFormatEnvironment);
*/
class ItemFormatEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        kvdoc::itemReader = &kvdoc::indentedSerializerIn;
        kvdoc::itemWriter = &kvdoc::binarySerializerOut;
        kvdoc::installDocumentSchema(kvdoc::buildDocumentSchema());
    }
};
} // namespace tarniltest
