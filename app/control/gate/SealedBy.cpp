/*
 * Reads who sealed a document and whom it names as sender, by going from the root to
 * "Snd%SenderSeal" and its "Signatory" and comparing that person with the holder's banner text,
 * the checker's verdicts and the registered notice's "Sender". The entry points that take document
 * text parse it into a Tarnil and catch any exception, so a text that cannot be read gives false
 * or unsealed. senderOf on a composite does the sender comparison, and the text overload adds the
 * display names and the notice fields that differ from the sealed order.
 */
#include "app/control/gate/SealedBy.h"

#include "app/control/gate/SealedNotice.h"
#include "model/base/Banner.h"
#include "model/document/Tarnil.h"
#include "model/persons/PartyText.h"
#include "services/parser/ItemValues.h"
#include "services/signer/SignatureChecker.h"

#include <exception>

namespace sealedby
{
namespace
{
// Null when there is no seal, or when the seal holds no "Signatory".
const kvdoc::CompositeItem* sealSignatory(const kvdoc::CompositeItem& document)
{
    const kvdoc::CompositeItem* seal = kvservice::compositeChild(document, "Snd%SenderSeal");
    return seal != nullptr ? kvservice::compositeChild(*seal, "Signatory") : nullptr;
}

/** The person's name as the document writes it; empty when it cannot be made. */
std::u16string nameOf(const kvdoc::CompositeItem& person)
{
    try
    {
        return kvdoc::formatPartyText(person);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

/** The same person: the same banner and the same name as the document writes them; an unreadable one is not. */
bool samePerson(const kvdoc::CompositeItem& one, const kvdoc::CompositeItem& other)
{
    try
    {
        // Both the banner bytes and the formatted name must match, and any exception while reading
        // them counts as two different people.
        return kvservice::bytesOf(one, "Banner") == kvservice::bytesOf(other, "Banner") &&
               kvdoc::formatPartyText(one) == kvdoc::formatPartyText(other);
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

bool namesHolder(const std::string& documentText, const std::u16string& holderBannerText)
{
    try
    {
        kvdoc::Tarnil document;
        document.setValueBytes(documentText);
        const kvdoc::CompositeItem* signatory = sealSignatory(document);
        // A seal without a signatory, or a signatory without "Banner", names nobody.
        if (signatory == nullptr || !signatory->contains("Banner"))
            return false;
        kvutils::Banner banner;
        banner.assign(kvservice::bytesOf(*signatory, "Banner"));
        // An empty holder text never matches, even when the banner formats to empty.
        return !holderBannerText.empty() && kvutils::formatBannerW(banner) == holderBannerText;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool holder(const kvservice::DocumentVerdicts& verdicts)
{
    // All three are needed: the seal was checked, it came out valid, and it was checked with the
    // holder's card.
    return verdicts.seal.has_value() && verdicts.seal->kind == kvservice::SignerVerdict::Kind::valid &&
           verdicts.seal->byHolderCard;
}

bool unconfirmedByCard(const kvservice::DocumentVerdicts& verdicts, const std::string& documentText,
                       const std::u16string& holderBannerText)
{
    // For example, a seal that is valid by the directory alone (kind valid, byHolderCard false)
    // and names the holder gives true, while an invalid or card-confirmed seal gives false.
    if (!verdicts.seal.has_value() || verdicts.seal->byHolderCard ||
        verdicts.seal->kind == kvservice::SignerVerdict::Kind::invalid)
        return false;
    return namesHolder(documentText, holderBannerText);
}

Sender senderOf(const kvdoc::CompositeItem& document)
{
    const kvdoc::CompositeItem* notice = kvservice::compositeChild(document, "Doc%RegisteredDeliveryNotice");
    const kvdoc::CompositeItem* signatory = sealSignatory(document);
    // Without a seal, a notice or a journal marks the document as registered (noSeal), and neither
    // marks it as being prepared (unsealed).
    if (signatory == nullptr)
        return notice != nullptr || document.contains("Doc%Journal") ? Sender::noSeal : Sender::unsealed;
    const kvdoc::CompositeItem* named = notice != nullptr ? kvservice::compositeChild(*notice, "Sender") : nullptr;
    // A notice without "Sender" names nobody else, so it counts as naming the seal's signer.
    if (named != nullptr && !samePerson(*named, *signatory))
        return Sender::notSealsSigner;
    return Sender::sealsSigner;
}

SenderNames senderOf(const std::string& documentText)
{
    SenderNames names;
    try
    {
        kvdoc::Tarnil document;
        document.setValueBytes(documentText);
        names.sender = senderOf(document);
        names.noticeDiffers = sealednotice::differences(document);
        if (const auto* signatory = sealSignatory(document))
            names.sealName = nameOf(*signatory);
        if (const auto* notice = kvservice::compositeChild(document, "Doc%RegisteredDeliveryNotice"))
        {
            if (const auto* named = kvservice::compositeChild(*notice, "Sender"))
                names.noticeName = nameOf(*named);
        }
    }
    catch (const std::exception&)
    {
        // Any failure while reading reports the text as unsealed.
        names.sender = Sender::unsealed;
    }
    return names;
}
} // namespace sealedby
