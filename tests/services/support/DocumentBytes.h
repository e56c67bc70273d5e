/*
 * Turns raw bytes into a kvdoc::Tarnil through setValueBytes and back through serialize, so store
 * tests can round-trip documents.
 */
#pragma once

#include "model/document/Tarnil.h"

#include <memory>
#include <string>

namespace storetests
{
inline std::unique_ptr<kvdoc::Tarnil> parsed(const std::string& bytes)
{
    auto document = std::make_unique<kvdoc::Tarnil>();
    document->setValueBytes(bytes);
    return document;
}

inline std::string serialized(const kvdoc::Tarnil& document)
{
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}
} // namespace storetests
