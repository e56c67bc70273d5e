#pragma once

#include "model/items/CompositeItem.h"
#include "services/values/DirectoryEntry.h"

#include <memory>
#include <string>

namespace kvdoc
{
/**
    The person item of an addressee, a signatory or a directory entry
    (NaturalPerson or MoralPerson; never made on its own). Display texts
    come at three levels: 1 short, 2 medium, 3 full; any other level raises
    keSystemError 301.

    Items read from bytes are plain composites: build the kind from one with
    the kind's constructor from a source composite to use these operations.
*/
class QualifiedPerson : public CompositeItem
{
public:
    /** The display text at the level. */
    virtual std::u16string getFormatted(int level) const = 0;

    /** A new, empty directory entry. */
    virtual std::unique_ptr<kvinterfaces::DirectoryEntry> newDirectoryEntry() const;

    /**
        A new directory entry with the address, the banner text, the person
        type and the person's names and position. An empty address raises
        keInvalidOperation 2 before anything is filled.
    */
    virtual std::unique_ptr<kvinterfaces::DirectoryEntry>
    makeDirectoryEntry(const std::u16string& address, const std::u16string& bannerText) const = 0;

    /** Adds "Title" with "Function" (always), "For" and "Division" when not empty. An existing title stays. */
    static void addTitle(CompositeItem& person, const std::u16string& function, const std::u16string& forWhom,
                         const std::u16string& division);

protected:
    explicit QualifiedPerson(const char* tag);
    QualifiedPerson(const QualifiedPerson& other) = default;

    /** keSystemError 301 unless level is 1, 2 or 3; className names the kind in the message. */
    void checkLevel(int level, const char* className) const;

    /** The text of the first child with the tag, which must be a text item (else std::bad_cast). */
    static std::u16string textOf(const CompositeItem& item, const std::string& childTag);

    /** Copies the first child with each of the tags from source, when present. */
    void cloneChildrenFrom(const CompositeItem& source, std::initializer_list<const char*> tags);

    /** The "Title" child when it holds a "Function", else null. */
    const CompositeItem* titleWithFunction() const;

    /**
        A new directory entry with the address, the banner text, the person
        type and the title's "Function" and "For"; an empty address raises
        keInvalidOperation 2 naming caller (the kind's makeDirectoryEntry).
    */
    std::unique_ptr<kvinterfaces::DirectoryEntry> startDirectoryEntry(const char* caller, const std::u16string& address,
                                                                      const std::u16string& bannerText,
                                                                      std::int32_t personType) const;
};
} // namespace kvdoc
