#pragma once

#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "model/items/ItemReader.h"

#include <memory>
#include <sstream>
#include <string>

namespace tarniltest
{
/** What a keException carried; code -1 when the action did not throw one. */
struct Failure
{
    std::string className;
    int code = -1;
    std::string message;
};

template <class Action> Failure failureOf(Action action)
{
    try
    {
        action();
    }
    catch (const kvdoc::keException& failure)
    {
        return { failure.getClassName(), failure.getCode(), failure.getMessage() };
    }
    return {};
}

/** The message that a keException of the class and code carries for the formatted text. */
inline std::string messageOf(const std::string& className, const std::string& codeText, const std::string& text)
{
    return "kvdoc::" + className + "[" + codeText + "]: " + text + "\n";
}

/** One item read from bytes with the installed reader. */
inline std::unique_ptr<kvdoc::Item> readOneItem(const std::string& bytes)
{
    std::istringstream stream(bytes);
    return kvdoc::itemReader(stream);
}

/** A root composite holding the children that the bytes give. */
inline std::unique_ptr<kvdoc::CompositeItem> readRoot(const std::string& rootTag, const std::string& bytes)
{
    auto root = std::make_unique<kvdoc::CompositeItem>(rootTag);
    root->setValueBytes(bytes);
    return root;
}
} // namespace tarniltest
