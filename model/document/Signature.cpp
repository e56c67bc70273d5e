#include "model/document/Signature.h"

#include "model/base/Enumerations.h"
#include "model/base/RegexCache.h"
#include "model/base/keException.h"
#include "model/document/SigningCell.h"
#include "model/document/VersionTag.h"
#include "model/items/TextItem.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

namespace kvdoc
{
namespace
{
const char* const cellReferencePattern = "^(\\d[\\d.]*\\.)?(\\d+)$";
} // namespace

int Signature::cellNumber(const std::string& cellReference)
{
    boost::xpressive::smatch match;
    if (!boost::xpressive::regex_match(cellReference, match, kvutils::compiledRegex(cellReferencePattern)))
        throw keInvalidPath(224,
                            "the signing cell reference '%s' is invalid. It must be a sequence of digits, "
                            "dot-separated as applicable; e.g. '1', '4', '2.1.3'",
                            cellReference.c_str());
    return std::stoi(match[2].str());
}

Signature::Signature(int sequence, std::unique_ptr<CompositeItem> signatory, const std::u16string& role,
                     const std::string& cellReference)
    : CompositeItem("Doc%Signature")
{
    addChild(std::make_unique<VersionTag>(sequence));
    addChild(std::make_unique<TextItem>("SignatureType", signatureTypeNames[SignatureType_InvitationToSign]));
    if (signatory)
    {
        signatory->setTag("Signatory");
        addChild(std::move(signatory));
    }
    // Only the last number is kept: the cell of an invitation has no parent.
    addChild(std::make_unique<SigningCell>(cellNumber(cellReference), role, SigningCell::signedPartPath, std::string(),
                                           SigningCell::defaultWeight, SigningCell::defaultThreshold));
    addChild(std::make_unique<TextItem>("Phase", partyRoleNames[PartyRole_Consentor]));
}
} // namespace kvdoc
