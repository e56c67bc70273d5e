#pragma once

#include <cstdint>
#include <string>

namespace kvinterfaces
{
// { program only: left out of the document library's installed header
class NaturalPerson;
// } program only

/**
    One person of the portal's directory or of a document. Every text
    starts empty and the person type at 0. Type 1 is a moral person (its
    name in the surname, its judicial form in the suffix), type 2 a natural
    person, any other value an anonymous one. The signing cell is the cell
    an invitation asks for; empty asks for the next free cell of the role.
*/
class DirectoryEntry
{
public:
    static constexpr std::int32_t moralPersonType = 1;
    static constexpr std::int32_t naturalPersonType = 2;

    DirectoryEntry() = default;
    virtual ~DirectoryEntry() = default;

    DirectoryEntry(const DirectoryEntry&) = default;
    DirectoryEntry& operator=(const DirectoryEntry&) = default;

    // { program only: left out of the document library's installed header
    /**
        Makes person a natural person with this entry's surname, then gives
        it this entry's civility, first name, suffix, alias, function,
        function-for text, division and banner.
    */
    void toNaturalPerson(NaturalPerson& person) const;
    // } program only

    std::u16string getBanner() const { return banner; }
    std::u16string getAddress() const { return address; }
    std::u16string getCivility() const { return civility; }
    std::u16string getFirstName() const { return firstName; }
    std::u16string getSurname() const { return surname; }
    std::u16string getSuffix() const { return suffix; }
    std::u16string getFunction() const { return function; }
    std::u16string getDivision() const { return division; }
    std::u16string getFunctionFor() const { return functionFor; }
    std::u16string getAlias() const { return alias; }
    std::int32_t getPersonType() const { return personType; }
    std::u16string getRole() const { return role; }
    std::string getCertificate() const { return certificate; }
    std::u16string getSigningCell() const { return signingCell; }

    void setBanner(const std::u16string& value) { banner = value; }
    void setAddress(const std::u16string& value) { address = value; }
    void setCivility(const std::u16string& value) { civility = value; }
    void setFirstName(const std::u16string& value) { firstName = value; }
    void setSurname(const std::u16string& value) { surname = value; }
    void setSuffix(const std::u16string& value) { suffix = value; }
    void setFunction(const std::u16string& value) { function = value; }
    void setDivision(const std::u16string& value) { division = value; }
    void setFunctionFor(const std::u16string& value) { functionFor = value; }
    void setAlias(const std::u16string& value) { alias = value; }
    void setPersonType(std::int32_t value) { personType = value; }
    void setRole(const std::u16string& value) { role = value; }
    void setCertificate(const std::string& value) { certificate = value; }
    void setSigningCell(const std::u16string& value) { signingCell = value; }

private:
    std::u16string banner;
    std::u16string address;
    std::u16string civility;
    std::u16string firstName;
    std::u16string surname;
    std::u16string suffix;
    std::u16string function;
    std::u16string division;
    std::u16string functionFor;
    std::u16string alias;
    std::int32_t personType = 0;
    std::u16string role;
    std::string certificate;
    std::u16string signingCell;
};
} // namespace kvinterfaces
