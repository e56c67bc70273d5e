#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace desklanguage
{
/**
    The desk of the fixture in the language of the test's parameter ("en", "fr"); each language runs in a
    process of its own, since the program reads its language once.
*/
template <typename Desk> class InParameterLanguage : public Desk, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", this->GetParam(), 1);
        Desk::SetUp();
    }

    void TearDown() override
    {
        Desk::TearDown();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }
};
} // namespace desklanguage
