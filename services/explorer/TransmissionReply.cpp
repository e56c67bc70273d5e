/*
 * Checks a portal's reply to a transmission and, only if it passes, merges it into the transmitted
 * document. The reply is parsed into a tree of its own, its journal and delivery notice are found
 * as composites, and then the notice, the pre-submission ids and the journal's shape are checked
 * in turn. Each failure throws keCommunicationError 508 through one helper. The transmitted
 * document is written only in the final loop, after every check, so a refused reply leaves it
 * unchanged.
 */
#include "services/explorer/TransmissionReply.h"

#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "services/comms/QuotedText.h"

#include <exception>

namespace kvservice
{
namespace
{
[[noreturn]] void throwBadResponse(const std::string& path, const std::string& detail)
{
    // The cleaned path and the detail, joined by " - ", form the single argument for the message's
    // %s.
    const std::string argument = kvcomm::QuotedText::clean(path, 1000) + " - " + detail;
    throw kvdoc::keCommunicationError(508, "bad server response: '%s'", argument.c_str());
}

const kvdoc::CompositeItem* compositeChild(const kvdoc::CompositeItem& parent, const char* tag)
{
    // Null both when the tag is absent and when the child is not a composite, so callers need to
    // test only one pointer.
    return parent.contains(tag) ? dynamic_cast<const kvdoc::CompositeItem*>(&parent.findChild(tag)) : nullptr;
}

std::string childBytes(const kvdoc::CompositeItem& parent, const char* tag)
{
    // An absent tag gives empty bytes, so a tag missing from both the notice and the order
    // compares equal below.
    return parent.contains(tag) ? parent.findChild(tag).getValueBytes(nullptr) : std::string();
}

std::u16string preSubmissionIdOf(const kvdoc::CompositeItem& document)
{
    const kvdoc::CompositeItem* order = compositeChild(document, "Snd%ServiceOrder");
    return order != nullptr ? order->getText("PreSubmissionUID") : std::u16string();
}

/** True when the notice was made for this very document: its sender and the service order's parts. */
bool noticeBelongsTo(const kvdoc::CompositeItem& notice, const kvdoc::CompositeItem& document)
{
    const kvdoc::CompositeItem* order = compositeChild(document, "Snd%ServiceOrder");
    const kvdoc::CompositeItem* seal = compositeChild(document, "Snd%SenderSeal");
    const kvdoc::CompositeItem* sender = compositeChild(notice, "Sender");
    const kvdoc::CompositeItem* sealSignatory = seal != nullptr ? compositeChild(*seal, "Signatory") : nullptr;
    // A notice is refused when the order, the seal's signatory or the notice's own sender is
    // missing, when the two banners differ byte for byte, or when it names no submission.
    if (order == nullptr || sender == nullptr || sealSignatory == nullptr ||
        sender->getBinary("Banner") != sealSignatory->getBinary("Banner") || notice.getText("SubmissionUID").empty())
        return false;
    for (const char* tag : { "Subject", "DocType", "Reference", "Addressees", "ServiceSchedule" })
    {
        if (childBytes(notice, tag) != childBytes(*order, tag))
            return false;
    }
    return true;
}

/** Every item tagged so at any depth of the item holds the given value bytes. */
bool namesOnly(const kvdoc::Item& item, const char* tag, const std::string& value)
{
    const auto* composite = dynamic_cast<const kvdoc::CompositeItem*>(&item);
    if (composite == nullptr)
        return true;
    for (const auto& child : composite->getChildren())
    {
        // Compared as the merge compares two copies' ids: by their value bytes.
        if (child.second->getTag() == tag && child.second->getValueBytes(nullptr) != value)
            return false;
        if (!namesOnly(*child.second, tag, value))
            return false;
    }
    return true;
}

/**
    The registry journal as a portal must write it: its stamp, and its
    events as items of their kind. What an event says in words is the
    portal's own and is not read.
*/
bool isRegistryJournal(const kvdoc::CompositeItem& journal)
{
    if (compositeChild(journal, "VersionTag") == nullptr)
        return false;
    for (const auto& child : journal.getChildren())
    {
        // Only children whose whole tag fits Event%digits%text, such as "Event%3%Opened", must be
        // composites; other children are not checked.
        if (kvutils::matchesWhole(child.second->getTag(), "Event%\\d+%.+") &&
            dynamic_cast<const kvdoc::CompositeItem*>(child.second.get()) == nullptr)
            return false;
    }
    return true;
}
} // namespace

void applyTransmissionReply(kvdoc::Tarnil& transmitted, const std::string& reply, const std::string& path)
{
    // Parsed apart from the transmitted document, so a malformed reply throws before anything is
    // changed.
    kvdoc::Tarnil registration;
    try
    {
        registration.setValueBytes(reply);
    }
    catch (const std::exception& failure)
    {
        throwBadResponse(path, "invalid response data: " + kvcomm::QuotedText::clean(failure.what()));
    }
    const kvdoc::CompositeItem* journal = compositeChild(registration, "Doc%Journal");
    const kvdoc::CompositeItem* notice = compositeChild(registration, "Doc%RegisteredDeliveryNotice");
    // The journal is tested first, so a reply that lacks both parts is reported as missing its
    // journal.
    if (journal == nullptr)
        throwBadResponse(path, "expected Doc%Journal from server");
    if (notice == nullptr)
        throwBadResponse(path, "expected Doc%RegisteredDeliveryNotice from server");
    if (!noticeBelongsTo(*notice, transmitted))
        throwBadResponse(path, "the registered delivery notice is not this document's");
    // Searched over the whole reply, not only the notice.
    if (!namesOnly(registration, "PreSubmissionUID", kvutils::toUtf8(preSubmissionIdOf(transmitted))))
        throwBadResponse(path, "the reply names another pre-submission");
    if (!isRegistryJournal(*journal))
        throwBadResponse(path, "the registry journal has no stamp or an event that is no item");

    for (const kvdoc::CompositeItem* part : { journal, notice })
    {
        // Any copies already present are dropped first, so one journal and one notice remain;
        // clones are taken because registration is destroyed on return.
        transmitted.removeAll(part->getTag());
        transmitted.addClone(*part);
    }
}
} // namespace kvservice
