#pragma once

#include "model/items/CompositeItem.h"

#include <memory>
#include <string>

namespace kvdoc
{
/**
    A "Doc%Signature" as an invitation to sign creates it: a version tag
    with the signature's sequence, "SignatureType" "1-InvitationToSign", the
    signatory (retagged "Signatory"), a signing cell for the role whose
    number is the last number of the cell reference, and "Phase"
    "1-Consentor".
*/
class Signature : public CompositeItem
{
public:
    /**
        The cell reference must be a decimal number or dot-separated numbers
        ("1", "2.1.3"); anything else raises keInvalidPath 224, a last number
        beyond 32 bits std::out_of_range. The signatory is taken over.
    */
    Signature(int sequence, std::unique_ptr<CompositeItem> signatory, const std::u16string& role,
              const std::string& cellReference);

    /** The cell number that a reference names (its last number); the same failures as the constructor. */
    static int cellNumber(const std::string& cellReference);
};
} // namespace kvdoc
