#pragma once

#include "services/values/QualifiedPerson.h"

#include <string>

namespace kvinterfaces
{
/**
    A human being: names, alias and the position held (function, the body
    for which it is held, and a division within that body).
*/
class NaturalPerson : public QualifiedPerson
{
public:
    /** A natural person known by its surname; every other text empty. */
    explicit NaturalPerson(const std::u16string& surname);
    NaturalPerson(const NaturalPerson&) = default;
    NaturalPerson& operator=(const NaturalPerson&) = default;
    ~NaturalPerson() override;

    /**
        Civility, first name, surname ("Anonymous" when empty), suffix, the
        alias in single quotes, then ", " and the function; the division
        shows only together with a function-for text: " - division," then
        " " and the function-for text.
    */
    std::u16string getDisplayName() const override;

    std::u16string getCivility() const { return civility; }
    std::u16string getFirstName() const { return firstName; }
    std::u16string getSurname() const { return surname; }
    std::u16string getSuffix() const { return suffix; }
    std::u16string getAlias() const { return alias; }
    std::u16string getFunction() const { return function; }
    std::u16string getFunctionFor() const { return functionFor; }
    std::u16string getDivision() const { return division; }

    void setCivility(const std::u16string& value) { civility = value; }
    void setFirstName(const std::u16string& value) { firstName = value; }
    void setSurname(const std::u16string& value) { surname = value; }
    void setSuffix(const std::u16string& value) { suffix = value; }
    void setAlias(const std::u16string& value) { alias = value; }
    void setFunction(const std::u16string& value) { function = value; }
    void setFunctionFor(const std::u16string& value) { functionFor = value; }
    void setDivision(const std::u16string& value) { division = value; }

private:
    std::u16string civility;
    std::u16string firstName;
    std::u16string surname;
    std::u16string suffix;
    std::u16string alias;
    std::u16string function;
    std::u16string functionFor;
    std::u16string division;
};
} // namespace kvinterfaces
