#pragma once

#include "model/persons/QualifiedPerson.h"

namespace kvdoc
{
/**
    A human being: "Civility", "FirstName", "Suffix", "Alias" when given
    non-empty, "Surname" always, and "Title" ("Function", "For",
    "Division") once setPosition was called.
*/
class NaturalPerson : public QualifiedPerson
{
public:
    NaturalPerson(const std::u16string& firstName, const std::u16string& surname, const std::u16string& civility,
                  const std::u16string& alias, const std::u16string& suffix);

    /** Copies of the source's "Civility", "FirstName", "Surname", "Suffix", "Alias" and "Title", when present. */
    explicit NaturalPerson(const CompositeItem& source);
    NaturalPerson(const NaturalPerson& other) : NaturalPerson(static_cast<const CompositeItem&>(other)) {}

    /** Adds the "Title"; call it once. */
    void setPosition(const std::u16string& function, const std::u16string& forWhom, const std::u16string& division);

    /**
        1: [FirstName " "] Surname-or-"Anonymous" [" " Suffix];
        2: level 1 [", " Function];
        3: [Civility " "] level 1 [" '" Alias "'"] [", " Function [" - " Division ","] [" " For]],
        the division only with a "For".
    */
    std::u16string getFormatted(int level) const override;

    /** Type 2 with civility, first name, surname, suffix, alias and the position. */
    std::unique_ptr<kvinterfaces::DirectoryEntry> makeDirectoryEntry(const std::u16string& address,
                                                                     const std::u16string& bannerText) const override;
};
} // namespace kvdoc
