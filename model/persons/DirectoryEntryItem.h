#pragma once

#include "model/items/CompositeItem.h"
#include "services/values/DirectoryEntry.h"

#include <memory>

namespace kvdoc
{
/**
    The item form of a kvinterfaces::DirectoryEntry, as a work command
    carries it: "Banner", one person child, "Role" and "Certificate" when
    not empty.
*/
class DirectoryEntryItem : public CompositeItem
{
public:
    /**
        The banner bytes are the entry's banner text read as hexadecimal
        (16 zero bytes for an empty text). Type 1 gives a moral person, 2 a
        natural person, both with a "Title"; any other type the natural
        person "ANONYMOUS" without a position.
    */
    explicit DirectoryEntryItem(const kvinterfaces::DirectoryEntry& entry);

    /**
        The entry back from a composite of this shape (a plain one read from
        bytes will do): the person's entry with the banner text as address
        and banner, then the role and the certificate. A "Banner" that is not
        16 bytes raises keInvalidOperation 2.
    */
    static std::unique_ptr<kvinterfaces::DirectoryEntry> toDirectoryEntry(const CompositeItem& item);
    std::unique_ptr<kvinterfaces::DirectoryEntry> toDirectoryEntry() const { return toDirectoryEntry(*this); }
};
} // namespace kvdoc
