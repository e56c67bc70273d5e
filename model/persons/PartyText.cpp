/*
 * Builds display texts for items that name a party, working only on plain composites. It rebuilds
 * a typed MoralPerson or NaturalPerson from the person child so that its getFormatted can be used.
 * getFormattedParty and getFormattedAddress check the level themselves; getFormattedPerson leaves
 * that check to the person. formatPartyText dispatches on the item's tag and always uses the full
 * level.
 */
#include "model/persons/PartyText.h"

#include "model/base/Banner.h"
#include "model/base/keException.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"

namespace kvdoc
{
namespace
{
// This is a local level check for items that are not persons; the message names the class
// "CompositeItem".
void checkLevel(const CompositeItem& item, int level)
{
    if (level < 1 || level > 3)
        throw keSystemError(301,
                            "item with Tag '%s' of class '%s' is missing an implementation for the member function "
                            "'%s(%s)'",
                            item.getTag().c_str(), "CompositeItem", "getFormatted", std::to_string(level).c_str());
}

/** The person child of item as its kind, or null; a moral person wins over a natural one. */
std::unique_ptr<QualifiedPerson> personOf(const CompositeItem& item)
{
    if (item.contains("MoralPerson"))
        return std::make_unique<MoralPerson>(item.getChildAs<CompositeItem>("MoralPerson"));
    if (item.contains("NaturalPerson"))
        return std::make_unique<NaturalPerson>(item.getChildAs<CompositeItem>("NaturalPerson"));
    return nullptr;
}

// A banner is formatted as full text only when it is exactly 16 bytes long.
std::u16string bannerText(const std::string& bytes)
{
    if (bytes.size() != kvutils::Banner::byteCount)
        throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'",
                                 "getFormattedAddress()", "Banner", "a banner must be exactly 16 bytes long");
    kvutils::Banner banner;
    banner.assign(bytes);
    return kvutils::formatBannerW(banner);
}
} // namespace

// There is no level check here. With a person, its own getFormatted checks the level; without one,
// "Anonymous" is returned for any level.
std::u16string getFormattedPerson(const CompositeItem& item, int level)
{
    auto person = personOf(item);
    if (!person)
        return u"Anonymous";
    std::u16string text = person->getFormatted(level);
    return text.empty() ? std::u16string(u"Anonymous") : text;
}

std::u16string getFormattedParty(const CompositeItem& addressee, int level)
{
    // The level is checked first, so an invalid level throws even when the addressee has no
    // address.
    checkLevel(addressee, level);
    std::u16string text;
    if (level >= 2)
    {
        auto person = personOf(addressee);
        text = u"\"" + (person ? person->getFormatted(level) : std::u16string()) + u"\"";
    }
    if (addressee.contains("CommunicationAddress"))
        text += u"<" + getFormattedAddress(addressee.getChildAs<CompositeItem>("CommunicationAddress"), level) + u">";
    else
        text += u"<>";
    return text;
}

std::u16string getFormattedAddress(const CompositeItem& address, int level)
{
    checkLevel(address, level);
    if (address.contains("Banner"))
    {
        const std::string bytes = address.getBinary("Banner");
        // Level 1 uses the user id without a length check; levels 2 and 3 go through bannerText,
        // which requires 16 bytes.
        return level == 1 ? kvutils::bannerUserIdText(bytes) : bannerText(bytes);
    }
    // The first tag found in this order is used.
    for (const char* kind : { "EMail", "Phone", "Other" })
    {
        if (address.contains(kind))
            return address.getText(kind);
    }
    return std::u16string();
}

std::u16string formatPartyText(const CompositeItem& item)
{
    const std::string tag = item.getTag();
    if (tag == "NaturalPerson")
        return NaturalPerson(item).getFormatted(3);
    if (tag == "MoralPerson")
        return MoralPerson(item).getFormatted(3);

    auto person = personOf(item);
    // An addressee's person wins over its address. The address follows "as addressed to:" with no
    // space in between.
    if (tag == "Addressee")
    {
        if (person)
            return person->getFormatted(3);
        if (item.contains("CommunicationAddress"))
            return u"as addressed to:" + getFormattedAddress(item.getChildAs<CompositeItem>("CommunicationAddress"), 3);
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence",
                                  "CommunicationAddress", "Addressee", 1u);
    }

    // Any other tag, for example a registered person or a directory entry item, must carry a
    // "Banner".
    if (!item.contains("Banner"))
        throw keCorruptedDocument(111, "Item tagged [%s] has been found where one of '%s' was expected", tag.c_str(),
                                  "NaturalPerson,MoralPerson");
    if (person)
        return person->getFormatted(3);
    // A banner holder without a person is named by its dotted user id.
    return u"no-name/" + kvutils::bannerUserIdText(item.getBinary("Banner"));
}
} // namespace kvdoc
