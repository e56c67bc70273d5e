/*
 * Provides the shared base of the person items. It holds the helpers that both kinds use: adding a
 * title, checking the display level, copying chosen children from a plain composite, and finding a
 * title that has a function. startDirectoryEntry rejects an empty address, creates the entry
 * through newDirectoryEntry, and sets the address, banner, person type and title fields that both
 * kinds share. Each kind's makeDirectoryEntry calls it first and then adds its own name fields.
 */
#include "model/persons/QualifiedPerson.h"

#include "model/base/keException.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
QualifiedPerson::QualifiedPerson(const char* tag) : CompositeItem(tag) {}

std::unique_ptr<kvinterfaces::DirectoryEntry> QualifiedPerson::newDirectoryEntry() const
{
    // startDirectoryEntry gets its entry through this virtual, so an override changes the entry
    // type that every makeDirectoryEntry returns.
    return std::make_unique<kvinterfaces::DirectoryEntry>();
}

void QualifiedPerson::addTitle(CompositeItem& person, const std::u16string& function, const std::u16string& forWhom,
                               const std::u16string& division)
{
    // Each call builds a new title and appends it, so a second call adds another "Title" beside
    // the first.
    auto title = std::make_unique<CompositeItem>("Title");
    title->addChild(std::make_unique<TextItem>("Function", function));
    if (!forWhom.empty())
        title->addChild(std::make_unique<TextItem>("For", forWhom));
    if (!division.empty())
        title->addChild(std::make_unique<TextItem>("Division", division));
    person.addChild(std::move(title));
}

void QualifiedPerson::checkLevel(int level, const char* className) const
{
    // Only levels 1, 2 and 3 pass; the message shows the item's own tag and the failing level.
    if (level < 1 || level > 3)
        throw keSystemError(301,
                            "item with Tag '%s' of class '%s' is missing an implementation for the member function "
                            "'%s(%s)'",
                            tag.c_str(), className, "getFormatted", std::to_string(level).c_str());
}

std::u16string QualifiedPerson::textOf(const CompositeItem& item, const std::string& childTag)
{
    return item.getChildAs<TextItem>(childTag).value;
}

void QualifiedPerson::cloneChildrenFrom(const CompositeItem& source, std::initializer_list<const char*> tags)
{
    // Children are added in the order of the tag list, not the source's order, and at most one is
    // added per tag.
    for (const char* childTag : tags)
    {
        if (source.contains(childTag))
            addClone(source.findChild(childTag));
    }
}

const CompositeItem* QualifiedPerson::titleWithFunction() const
{
    if (!contains("Title"))
        return nullptr;
    const auto& title = getChildAs<CompositeItem>("Title");
    // A title without a "Function" is treated as absent for display.
    return title.contains("Function") ? &title : nullptr;
}

std::unique_ptr<kvinterfaces::DirectoryEntry> QualifiedPerson::startDirectoryEntry(const char* caller,
                                                                                   const std::u16string& address,
                                                                                   const std::u16string& bannerText,
                                                                                   std::int32_t personType) const
{
    // The address is checked before the entry is created, so a failure leaves no partly filled
    // entry.
    if (address.empty())
        throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'", caller,
                                 "address1", "argument cannot be empty");

    auto entry = newDirectoryEntry();
    entry->setAddress(address);
    entry->setBanner(bannerText);
    entry->setPersonType(personType);
    // Only "Function" and "For" are copied here; a division is added by
    // NaturalPerson::makeDirectoryEntry.
    if (contains("Title"))
    {
        const auto& title = getChildAs<CompositeItem>("Title");
        entry->setFunction(title.getText("Function"));
        entry->setFunctionFor(title.getText("For"));
    }
    return entry;
}
} // namespace kvdoc
