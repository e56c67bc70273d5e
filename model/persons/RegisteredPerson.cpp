/*
 * Builds a RegisteredPerson item, holding a raw "Banner" followed by a person child, from either
 * of two sources. One source is an interface IdentifiedPerson: its 16-byte banner is checked
 * first, and its interface person is converted to the matching item kind. The other is a plain
 * composite read from bytes: its banner is copied without a length check and its person child is
 * rebuilt as a typed item.
 */
#include "model/persons/RegisteredPerson.h"

#include "model/base/Banner.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"

namespace kvdoc
{
namespace
{
const char* const invalidArgumentFormat = "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'";
const char* const constructorName = "kvdoc::RegisteredPerson constructor";

// Natural is tested before moral. The interface flag and the dynamic_cast must agree; a null
// person, a person with neither flag, or a flag whose cast fails all reach the throw.
std::unique_ptr<QualifiedPerson> personItemOf(const kvinterfaces::QualifiedPerson* person)
{
    if (person != nullptr && person->isNatural())
    {
        if (const auto* natural = dynamic_cast<const kvinterfaces::NaturalPerson*>(person))
        {
            auto item =
                std::make_unique<NaturalPerson>(natural->getFirstName(), natural->getSurname(), natural->getCivility(),
                                                natural->getAlias(), natural->getSuffix());
            // The position is set only when a function is given.
            if (!natural->getFunction().empty())
                item->setPosition(natural->getFunction(), natural->getFunctionFor(), natural->getDivision());
            return item;
        }
    }
    else if (person != nullptr && person->isMoral())
    {
        if (const auto* moral = dynamic_cast<const kvinterfaces::MoralPerson*>(person))
        {
            auto item = std::make_unique<MoralPerson>(moral->getName(), moral->getJudicialForm());
            if (!moral->getFunction().empty())
                item->setPosition(moral->getFunction(), moral->getFunctionFor());
            return item;
        }
    }
    throw keInvalidOperation(2, invalidArgumentFormat, constructorName, "equivalent DTO",
                             "Inner Qualified person is neither Natural nor Moral type");
}
} // namespace

RegisteredPerson::RegisteredPerson(const std::string& tag, const kvinterfaces::IdentifiedPerson& person)
    : CompositeItem(tag)
{
    const std::string banner = person.getBanner();
    // The length is checked before any child is added, so a wrong banner leaves the item empty.
    if (banner.size() != kvutils::Banner::byteCount)
        throw keInvalidOperation(2, invalidArgumentFormat, constructorName, "banner",
                                 "a banner must be exactly 16 bytes long");
    addChild(std::make_unique<BinaryItem>("Banner", banner, ByteRepresentation_Raw));
    // Only the texts of the pointed-to person are read; the item keeps no pointer to it.
    addChild(personItemOf(person.getPerson().get()));
}

// The tag here is always "RegisteredPerson", whatever the source's tag. The other constructor
// takes its tag from the caller.
RegisteredPerson::RegisteredPerson(const CompositeItem& source) : CompositeItem("RegisteredPerson")
{
    // Only the presence of "Banner" is required here; its length is not checked.
    if (!source.contains("Banner"))
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence", "Banner",
                                  "generic RegisteredPerson", 1u);
    addChild(std::make_unique<BinaryItem>("Banner", source.getBinary("Banner"), ByteRepresentation_Raw));
    // A natural person is looked for before a moral one. With neither, the item holds only its
    // "Banner".
    if (source.contains("NaturalPerson"))
        addChild(std::make_unique<NaturalPerson>(source.getChildAs<CompositeItem>("NaturalPerson")));
    else if (source.contains("MoralPerson"))
        addChild(std::make_unique<MoralPerson>(source.getChildAs<CompositeItem>("MoralPerson")));
}
} // namespace kvdoc
