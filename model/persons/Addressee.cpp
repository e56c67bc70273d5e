/*
 * Builds an Addressee composite from an address, a person, an involvement code, an optional
 * signing cell and a token, adding them as children in that order.
 */
#include "model/persons/Addressee.h"

#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Token.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
Addressee::Addressee(std::unique_ptr<CompositeItem> address, std::unique_ptr<QualifiedPerson> person, int involvement,
                     std::unique_ptr<CompositeItem> signingCell, const std::u16string& tokenText,
                     const std::u16string& tokenContext)
    : CompositeItem("Addressee")
{
    // Unknown involvement codes are rejected before any child is attached.
    if (!involvementNames.contains(involvement))
        throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'",
                                 "kvdoc::Addressee constructor", "involvement",
                                 "must be a known involvement from 0 to 7");

    // The formatted person text is taken before person is moved into the children, while the
    // pointer is still set; it names the addressee in the signing error.
    const std::u16string personText = person ? person->getFormatted(2) : std::u16string();
    addChild(std::move(address));
    addChild(std::move(person));
    // Only involvements other than prime are recorded, as an Involvement text child.
    if (involvement != Involvement_Prime)
        addChild(std::make_unique<TextItem>("Involvement", involvementText(involvement)));

    const bool signs = involvement == Involvement_Contractor || involvement == Involvement_SeparateContractor ||
                       involvement == Involvement_SignerOnly;
    if (signs)
    {
        // Signing involvements require the cell. The throw comes after address and person are
        // already children.
        if (!signingCell)
            throw keInvalidOperation(3,
                                     "signing Cell data must be supplied for the addressee [%s] added to the kavro "
                                     "document as [%s]",
                                     kvutils::toUtf8(personText).c_str(),
                                     kvutils::toUtf8(involvementText(involvement)).c_str());
        addChild(std::move(signingCell));
    }

    // A token is added only when its text is not empty.
    if (!tokenText.empty())
        addChild(std::make_unique<Token>("Token", tokenText, tokenContext, u".", nullptr, 0));
}
} // namespace kvdoc
