/*
 * Implements the human-person item: it is built from separate name parts or copied from a plain
 * composite, gets a title with an optional division through setPosition, is rendered at three
 * levels and becomes a directory entry of the natural type. The name parts share one base text,
 * which level 2 extends with the function and level 3 with the civility, the alias and the full
 * position.
 */
#include "model/persons/NaturalPerson.h"

#include "model/items/TextItem.h"

namespace kvdoc
{
NaturalPerson::NaturalPerson(const std::u16string& firstName, const std::u16string& surname,
                             const std::u16string& civility, const std::u16string& alias, const std::u16string& suffix)
    : QualifiedPerson("NaturalPerson")
{
    // Only "Surname" is added unconditionally, even when it is empty. The other parts appear only
    // when they are non-empty.
    if (!civility.empty())
        addChild(std::make_unique<TextItem>("Civility", civility));
    if (!firstName.empty())
        addChild(std::make_unique<TextItem>("FirstName", firstName));
    addChild(std::make_unique<TextItem>("Surname", surname));
    if (!suffix.empty())
        addChild(std::make_unique<TextItem>("Suffix", suffix));
    if (!alias.empty())
        addChild(std::make_unique<TextItem>("Alias", alias));
}

NaturalPerson::NaturalPerson(const CompositeItem& source) : QualifiedPerson("NaturalPerson")
{
    // Only these tags are copied, in list order; missing ones are skipped.
    cloneChildrenFrom(source, { "Civility", "FirstName", "Surname", "Suffix", "Alias", "Title" });
}

void NaturalPerson::setPosition(const std::u16string& function, const std::u16string& forWhom,
                                const std::u16string& division)
{
    addTitle(*this, function, forWhom, division);
}

std::u16string NaturalPerson::getFormatted(int level) const
{
    checkLevel(level, "NaturalPerson");

    std::u16string text;
    // Example with Civility "Dr", FirstName "Ann", Surname "Lee", Alias "Al", Function "Head", For
    // "Lab" and Division "R&D": level 1 gives "Ann Lee", level 2 "Ann Lee, Head", level 3 "Dr Ann
    // Lee 'Al', Head - R&D, Lab".
    if (contains("FirstName"))
        text += textOf(*this, "FirstName") + u" ";
    text += contains("Surname") ? textOf(*this, "Surname") : std::u16string(u"Anonymous");
    if (contains("Suffix"))
        text += u" " + textOf(*this, "Suffix");

    // A "Title" without a "Function" counts as no title here, so neither level 2 nor level 3 shows
    // it.
    const CompositeItem* title = titleWithFunction();

    if (level == 2)
    {
        if (title != nullptr)
            text += u", " + textOf(*title, "Function");
        return text;
    }
    // Level 1 skips both branches and returns just the name part.
    if (level == 3)
    {
        if (contains("Civility"))
            text = textOf(*this, "Civility") + u" " + text;
        if (contains("Alias"))
            text += u" '" + textOf(*this, "Alias") + u"'";
        if (title != nullptr)
        {
            text += u", " + textOf(*title, "Function");
            if (title->contains("For"))
            {
                // The division is shown only inside the "For" branch, so a title with a division
                // but no "For" shows the function alone.
                if (title->contains("Division"))
                    text += u" - " + textOf(*title, "Division") + u",";
                text += u" " + textOf(*title, "For");
            }
        }
    }
    return text;
}

std::unique_ptr<kvinterfaces::DirectoryEntry> NaturalPerson::makeDirectoryEntry(const std::u16string& address,
                                                                                const std::u16string& bannerText) const
{
    auto entry = startDirectoryEntry("NaturalPerson::makeDirectoryEntry()", address, bannerText,
                                     kvinterfaces::DirectoryEntry::naturalPersonType);
    entry->setCivility(getText("Civility"));
    entry->setFirstName(getText("FirstName"));
    entry->setSurname(getText("Surname"));
    entry->setSuffix(getText("Suffix"));
    entry->setAlias(getText("Alias"));
    // Division is copied here because startDirectoryEntry takes only "Function" and "For" from the
    // title.
    if (contains("Title"))
        entry->setDivision(getChildAs<CompositeItem>("Title").getText("Division"));
    return entry;
}
} // namespace kvdoc
