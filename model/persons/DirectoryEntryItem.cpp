/*
 * Converts a kvinterfaces::DirectoryEntry to its item form and back. The constructor stores the
 * banner as raw bytes decoded from hexadecimal text, then one person child chosen by the entry's
 * person type, then the role and the certificate when they are not empty. toDirectoryEntry goes
 * the other way. It rebuilds a typed person from whichever person child is present and requires a
 * 16-byte banner, which it formats back to text. It then lets the person fill a new entry through
 * makeDirectoryEntry and adds the certificate and the role last.
 */
#include "model/persons/DirectoryEntryItem.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/TextItem.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"

namespace kvdoc
{
namespace
{
// Used when no typed person can be built. Only the surname "ANONYMOUS" becomes a child, because
// NaturalPerson adds its other names only when they are not empty.
std::unique_ptr<NaturalPerson> anonymousPerson()
{
    return std::make_unique<NaturalPerson>(u"", u"ANONYMOUS", u"", u"", u"");
}

// Only the two known person types get a position; every other type falls to the anonymous person,
// which has no "Title".
std::unique_ptr<QualifiedPerson> personOf(const kvinterfaces::DirectoryEntry& entry)
{
    switch (entry.getPersonType())
    {
    case kvinterfaces::DirectoryEntry::moralPersonType:
    {
        auto moral = std::make_unique<MoralPerson>(entry.getSurname(), entry.getSuffix());
        // The call is unconditional, so a moral entry always gets a "Title", holding an empty
        // "Function" when the entry has none. Moral titles take no division.
        moral->setPosition(entry.getFunction(), entry.getFunctionFor());
        return moral;
    }
    case kvinterfaces::DirectoryEntry::naturalPersonType:
    {
        auto natural = std::make_unique<NaturalPerson>(entry.getFirstName(), entry.getSurname(), entry.getCivility(),
                                                       entry.getAlias(), entry.getSuffix());
        // As with the moral branch, a "Title" is added even when the function text is empty; "For"
        // and "Division" are left out when they are empty.
        natural->setPosition(entry.getFunction(), entry.getFunctionFor(), entry.getDivision());
        return natural;
    }
    default:
        return anonymousPerson();
    }
}
} // namespace

DirectoryEntryItem::DirectoryEntryItem(const kvinterfaces::DirectoryEntry& entry) : CompositeItem("DirectoryEntry")
{
    const std::u16string bannerText = entry.getBanner();
    // An empty text still yields a "Banner" of 16 zero bytes. A non-empty text is decoded without
    // a length check here, so a text that does not give 16 bytes is only rejected later by
    // toDirectoryEntry.
    const std::string banner = bannerText.empty() ? std::string(kvutils::Banner::byteCount, '\0')
                                                  : kvutils::hexDecode(kvutils::toUtf8(bannerText));
    addChild(std::make_unique<BinaryItem>("Banner", banner, ByteRepresentation_Raw));
    addChild(personOf(entry));
    if (!entry.getRole().empty())
        addChild(std::make_unique<TextItem>("Role", entry.getRole()));
    if (!entry.getCertificate().empty())
        addChild(std::make_unique<BinaryItem>("Certificate", entry.getCertificate(), ByteRepresentation_Raw));
}

std::unique_ptr<kvinterfaces::DirectoryEntry> DirectoryEntryItem::toDirectoryEntry(const CompositeItem& item)
{
    std::unique_ptr<QualifiedPerson> person;
    // A moral person is looked for before a natural one. With neither, the anonymous person still
    // gives the entry a surname.
    if (item.contains("MoralPerson"))
        person = std::make_unique<MoralPerson>(item.getChildAs<CompositeItem>("MoralPerson"));
    else if (item.contains("NaturalPerson"))
        person = std::make_unique<NaturalPerson>(item.getChildAs<CompositeItem>("NaturalPerson"));
    else
        person = anonymousPerson();

    const std::string bannerBytes = item.getBinary("Banner");
    // The length is checked before any entry is built, so a bad banner leaves nothing half-filled.
    if (bannerBytes.size() != kvutils::Banner::byteCount)
        throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'",
                                 "DirectoryEntryItem::toDirectoryEntry()", "Banner",
                                 "a banner must be exactly 16 bytes long");
    kvutils::Banner banner;
    banner.assign(bannerBytes);
    const std::u16string bannerText = kvutils::formatBannerW(banner);

    // The formatted banner text serves as both address and banner. startDirectoryEntry rejects an
    // empty address.
    auto entry = person->makeDirectoryEntry(bannerText, bannerText);
    entry->setCertificate(item.getBinary("Certificate"));
    entry->setRole(item.getText("Role"));
    return entry;
}
} // namespace kvdoc
