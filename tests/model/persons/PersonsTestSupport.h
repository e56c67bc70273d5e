#pragma once

#include "tests/model/document/DocumentTestSupport.h"

#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "model/items/TextItem.h"

#include <functional>
#include <memory>
#include <string>

namespace doctest
{
/** The message of the keException that action throws; fails the test when it throws none or another code. */
template <class Exception> std::string failureOf(const std::function<void()>& action, int expectedCode)
{
    try
    {
        action();
    }
    catch (const Exception& failure)
    {
        EXPECT_EQ(failure.getCode(), expectedCode);
        return failure.what();
    }
    ADD_FAILURE() << "no exception of the expected class";
    return {};
}

/** A plain composite holding text children, as an item read from bytes would be. */
inline std::unique_ptr<kvdoc::CompositeItem>
plainWithTexts(const std::string& tag, std::initializer_list<std::pair<const char*, const char16_t*>> texts)
{
    auto item = std::make_unique<kvdoc::CompositeItem>(tag);
    for (const auto& text : texts)
        item->addChild(std::make_unique<kvdoc::TextItem>(text.first, std::u16string(text.second)));
    return item;
}

/** Bytes 0, 1, ... 15: the banner text 0001:0203:0405:0607:0809:0A0B:0C0D:0E0F. */
inline std::string countingBanner()
{
    std::string banner(16, '\0');
    for (int i = 0; i < 16; ++i)
        banner[i] = static_cast<char>(i);
    return banner;
}
} // namespace doctest
