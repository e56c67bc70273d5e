#pragma once

#include "services/values/QualifiedPerson.h"

#include <string>

namespace kvinterfaces
{
/**
    A legal person: its name, its judicial form and the position held in
    its name (function and the body for which it is held).
*/
class MoralPerson : public QualifiedPerson
{
public:
    /** A moral person known by its name; every other text empty. */
    explicit MoralPerson(const std::u16string& name);
    MoralPerson(const MoralPerson&) = default;
    MoralPerson& operator=(const MoralPerson&) = default;
    ~MoralPerson() override;

    /**
        The name ("Anonymous" when empty), " " and the judicial form, then
        ", " and the function followed by " " and the function-for text.
    */
    std::u16string getDisplayName() const override;

    std::u16string getName() const { return name; }
    std::u16string getJudicialForm() const { return judicialForm; }
    std::u16string getFunction() const { return function; }
    std::u16string getFunctionFor() const { return functionFor; }

    void setName(const std::u16string& value) { name = value; }
    void setJudicialForm(const std::u16string& value) { judicialForm = value; }
    void setFunction(const std::u16string& value) { function = value; }
    void setFunctionFor(const std::u16string& value) { functionFor = value; }

private:
    std::u16string name;
    std::u16string judicialForm;
    std::u16string function;
    std::u16string functionFor;
};
} // namespace kvinterfaces
