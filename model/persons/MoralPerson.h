#pragma once

#include "model/persons/QualifiedPerson.h"

namespace kvdoc
{
/**
    A legal person: "Name" always, "JudicialForm" when given non-empty, and
    "Title" ("Function", "For") once setPosition was called.
*/
class MoralPerson : public QualifiedPerson
{
public:
    MoralPerson(const std::u16string& name, const std::u16string& judicialForm);

    /** Copies of the source's "Name", "JudicialForm" and "Title", when present. */
    explicit MoralPerson(const CompositeItem& source);
    MoralPerson(const MoralPerson& other) : MoralPerson(static_cast<const CompositeItem&>(other)) {}

    /** Adds the "Title"; call it once. */
    void setPosition(const std::u16string& function, const std::u16string& forWhom);

    /**
        1: Name-or-"Anonymous" [" " JudicialForm];
        2: Name-or-"Anonymous" [", " Function];
        3: level 1 [", " Function [" " For]].
    */
    std::u16string getFormatted(int level) const override;

    /** Type 1: the name in the surname, the judicial form in the suffix, and the position. */
    std::unique_ptr<kvinterfaces::DirectoryEntry> makeDirectoryEntry(const std::u16string& address,
                                                                     const std::u16string& bannerText) const override;
};
} // namespace kvdoc
