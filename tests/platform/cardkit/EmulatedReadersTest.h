#pragma once

#include "platform/cardkit/EmulatedReaders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kvcardkit::testing
{
/** Every test starts and ends with no emulated reader and no TARNIL_CARD_IMAGE in the environment. */
class EmulatedReadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv(EmulatedReaders::imageVariable);
        readers().clear();
    }

    void TearDown() override
    {
        ::unsetenv(EmulatedReaders::imageVariable);
        readers().clear();
    }

    static EmulatedReaders& readers() { return EmulatedReaders::instance(); }
};
} // namespace kvcardkit::testing
