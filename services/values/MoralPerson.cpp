#include "services/values/MoralPerson.h"

namespace kvinterfaces
{
MoralPerson::MoralPerson(const std::u16string& nameText) : QualifiedPerson(true, false), name(nameText) {}

MoralPerson::~MoralPerson() = default;

std::u16string MoralPerson::getDisplayName() const
{
    std::u16string text = name.empty() ? std::u16string(u"Anonymous") : name;
    if (!judicialForm.empty())
        text += u" " + judicialForm;
    if (!function.empty())
    {
        text += u", " + function;
        if (!functionFor.empty())
            text += u" " + functionFor;
    }
    return text;
}
} // namespace kvinterfaces
