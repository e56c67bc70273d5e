#include "services/values/NaturalPerson.h"

namespace kvinterfaces
{
NaturalPerson::NaturalPerson(const std::u16string& surnameText) : QualifiedPerson(false, true), surname(surnameText) {}

NaturalPerson::~NaturalPerson() = default;

std::u16string NaturalPerson::getDisplayName() const
{
    std::u16string text;
    if (!civility.empty())
        text += civility + u" ";
    if (!firstName.empty())
        text += firstName + u" ";
    text += surname.empty() ? std::u16string(u"Anonymous") : surname;
    if (!suffix.empty())
        text += u" " + suffix;
    if (!alias.empty())
        text += u" '" + alias + u"'";
    if (!function.empty())
    {
        text += u", " + function;
        if (!functionFor.empty())
        {
            if (!division.empty())
                text += u" - " + division + u",";
            text += u" " + functionFor;
        }
    }
    return text;
}
} // namespace kvinterfaces
