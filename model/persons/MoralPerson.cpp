/*
 * Implements the legal-person item: it is built from a name and an optional judicial form, or
 * copied from a plain composite, gets a title through setPosition, is rendered at three levels and
 * becomes a directory entry of the moral type.
 */
#include "model/persons/MoralPerson.h"

#include "model/items/TextItem.h"

namespace kvdoc
{
MoralPerson::MoralPerson(const std::u16string& name, const std::u16string& judicialForm)
    : QualifiedPerson("MoralPerson")
{
    addChild(std::make_unique<TextItem>("Name", name));
    if (!judicialForm.empty())
        addChild(std::make_unique<TextItem>("JudicialForm", judicialForm));
}

MoralPerson::MoralPerson(const CompositeItem& source) : QualifiedPerson("MoralPerson")
{
    // Only the listed tags are copied, in list order. Other children of the source are dropped and
    // missing ones are skipped.
    cloneChildrenFrom(source, { "Name", "JudicialForm", "Title" });
}

void MoralPerson::setPosition(const std::u16string& function, const std::u16string& forWhom)
{
    // A legal person's title has no division, so an empty one is passed and addTitle leaves
    // "Division" out.
    addTitle(*this, function, forWhom, std::u16string());
}

std::u16string MoralPerson::getFormatted(int level) const
{
    checkLevel(level, "MoralPerson");

    // Example with Name "Alpha", JudicialForm "Ltd", Function "Director" and For "Board": level 1
    // gives "Alpha Ltd", level 2 "Alpha, Director", level 3 "Alpha Ltd, Director Board".
    std::u16string text = contains("Name") ? textOf(*this, "Name") : std::u16string(u"Anonymous");
    const CompositeItem* title = titleWithFunction();

    // Level 2 returns before the judicial form is appended, so the form never appears at that
    // level.
    if (level == 2)
    {
        if (title != nullptr)
            text += u", " + textOf(*title, "Function");
        return text;
    }
    if (contains("JudicialForm"))
        text += u" " + textOf(*this, "JudicialForm");
    if (level == 3 && title != nullptr)
    {
        text += u", " + textOf(*title, "Function");
        if (title->contains("For"))
            text += u" " + textOf(*title, "For");
    }
    return text;
}

std::unique_ptr<kvinterfaces::DirectoryEntry> MoralPerson::makeDirectoryEntry(const std::u16string& address,
                                                                              const std::u16string& bannerText) const
{
    auto entry = startDirectoryEntry("MoralPerson::makeDirectoryEntry()", address, bannerText,
                                     kvinterfaces::DirectoryEntry::moralPersonType);
    entry->setSurname(getText("Name"));
    entry->setSuffix(getText("JudicialForm"));
    return entry;
}
} // namespace kvdoc
