#pragma once

#include "model/items/CompositeItem.h"
#include "services/values/IdentifiedPerson.h"

#include <string>

namespace kvdoc
{
/**
    A person with its 16-byte banner: a "Banner" and one person child,
    "NaturalPerson" or "MoralPerson". Signatories, senders and the card
    holder in a document have this shape.
*/
class RegisteredPerson : public CompositeItem
{
public:
    /**
        From the card holder or an invitee. The banner must be exactly 16
        bytes and the person natural or moral, else keInvalidOperation 2.
    */
    RegisteredPerson(const std::string& tag, const kvinterfaces::IdentifiedPerson& person);

    /**
        The same shape read back from a signatory or the like, tagged
        "RegisteredPerson"; a source without "Banner" raises
        keCorruptedDocument 112.
    */
    explicit RegisteredPerson(const CompositeItem& source);
};
} // namespace kvdoc
