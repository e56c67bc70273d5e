#pragma once

#include "services/values/QualifiedPerson.h"

#include <memory>
#include <string>

namespace kvinterfaces
{
/**
    A person that is to become an addressee of a document: its banner as
    39-character text, a copy of the person, how it takes part (a
    kvdoc::Involvement value), and the role and existing cell sequence of
    its signing cell, which the caller sets after construction.
*/
class AddressedPerson
{
public:
    /**
        Throws std::runtime_error when banner is not exactly 16 bytes. The
        person is copied as its kind (a plain person stays plain); an
        involvement of 0 becomes 1 (Prime).
    */
    AddressedPerson(const std::string& banner, const QualifiedPerson& person, int involvement);
    virtual ~AddressedPerson();

    AddressedPerson(const AddressedPerson&) = default;
    AddressedPerson& operator=(const AddressedPerson&) = default;

    std::u16string getBannerText() const { return bannerText; }
    std::shared_ptr<QualifiedPerson> getPerson() const { return person; }
    std::u16string getRole() const { return role; }
    int getInvolvement() const { return involvement; }
    std::string getCellSequence() const { return cellSequence; }

    void setBannerText(const std::u16string& value) { bannerText = value; }
    void setPerson(const std::shared_ptr<QualifiedPerson>& value) { person = value; }
    void setRole(const std::u16string& value) { role = value; }
    void setInvolvement(int value) { involvement = value; }
    void setCellSequence(const std::string& value) { cellSequence = value; }

private:
    std::u16string bannerText;
    std::shared_ptr<QualifiedPerson> person;
    std::u16string role;
    int involvement = 0;
    std::string cellSequence;
};
} // namespace kvinterfaces
