#pragma once

#include <string>

namespace kvinterfaces
{
/**
    The base of a person handed between the services, the controller and
    the views. The two flags say which kind the object really is (only the
    kinds' own constructors set them); a plain person, with neither flag, is
    an anonymous one.
*/
class QualifiedPerson
{
public:
    QualifiedPerson() = default;
    virtual ~QualifiedPerson();

    QualifiedPerson(const QualifiedPerson&) = default;
    QualifiedPerson& operator=(const QualifiedPerson&) = default;

    /** The text people see for this person: "ANONYMOUS" for a plain person. */
    virtual std::u16string getDisplayName() const;

    bool isMoral() const { return moral; }
    bool isNatural() const { return natural; }

    /** The person's banner as text when its producer knows it, else empty. */
    std::u16string getBanner() const { return banner; }
    void setBanner(const std::u16string& value) { banner = value; }

protected:
    QualifiedPerson(bool isMoralPerson, bool isNaturalPerson) : moral(isMoralPerson), natural(isNaturalPerson) {}

private:
    bool moral = false;
    bool natural = false;
    std::u16string banner;
};
} // namespace kvinterfaces
