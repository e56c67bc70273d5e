#pragma once

#include "model/items/CompositeItem.h"

#include <memory>
#include <string>
#include <vector>

namespace kvportal
{
/**
    Items one after the other in the item byte format, as replies and
    stored parts hold them. Reading keeps the order of the bytes (a
    composite would sort its children by tag). Failures of the item reader
    propagate.
*/
std::vector<std::unique_ptr<kvdoc::Item>> readItemSequence(const std::string& bytes);

/** Each item written with the document schema, one after the other. */
std::string writeItemSequence(const std::vector<std::unique_ptr<kvdoc::Item>>& items);

/** One item with its header, written with the document schema. */
std::string itemBytes(const kvdoc::Item& item);

/** The single composite that bytes hold; throws std::runtime_error for anything else. */
std::unique_ptr<kvdoc::CompositeItem> readComposite(const std::string& bytes);
} // namespace kvportal
