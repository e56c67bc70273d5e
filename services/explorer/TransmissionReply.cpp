#include "services/explorer/TransmissionReply.h"

#include "model/base/keException.h"
#include "services/comms/QuotedText.h"

#include <exception>

namespace kvservice
{
namespace
{
[[noreturn]] void throwBadResponse(const std::string& path, const std::string& detail)
{
    const std::string argument = kvcomm::QuotedText::clean(path, 1000) + " - " + detail;
    throw kvdoc::keCommunicationError(508, "bad server response: '%s'", argument.c_str());
}

const kvdoc::CompositeItem* compositeChild(const kvdoc::CompositeItem& parent, const char* tag)
{
    return parent.contains(tag) ? dynamic_cast<const kvdoc::CompositeItem*>(&parent.findChild(tag)) : nullptr;
}

std::string childBytes(const kvdoc::CompositeItem& parent, const char* tag)
{
    return parent.contains(tag) ? parent.findChild(tag).getValueBytes(nullptr) : std::string();
}

/** True when the notice was made for this very document: its sender and the service order's parts. */
bool noticeBelongsTo(const kvdoc::CompositeItem& notice, const kvdoc::CompositeItem& document)
{
    const kvdoc::CompositeItem* order = compositeChild(document, "Snd%ServiceOrder");
    const kvdoc::CompositeItem* seal = compositeChild(document, "Snd%SenderSeal");
    const kvdoc::CompositeItem* sender = compositeChild(notice, "Sender");
    const kvdoc::CompositeItem* sealSignatory = seal != nullptr ? compositeChild(*seal, "Signatory") : nullptr;
    if (order == nullptr || sender == nullptr || sealSignatory == nullptr ||
        sender->getBinary("Banner") != sealSignatory->getBinary("Banner") || notice.getText("SubmissionUID").empty())
        return false;
    for (const char* tag : { "Subject", "Reference", "Addressees" })
    {
        if (childBytes(notice, tag) != childBytes(*order, tag))
            return false;
    }
    return true;
}
} // namespace

void applyTransmissionReply(kvdoc::Tarnil& transmitted, const std::string& reply, const std::string& path)
{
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
    if (journal == nullptr)
        throwBadResponse(path, "expected Doc%Journal from server");
    if (notice == nullptr)
        throwBadResponse(path, "expected Doc%RegisteredDeliveryNotice from server");
    if (!noticeBelongsTo(*notice, transmitted))
        throwBadResponse(path, "the registered delivery notice is not this document's");

    for (const kvdoc::CompositeItem* part : { journal, notice })
    {
        transmitted.removeAll(part->getTag());
        transmitted.addClone(*part);
    }
}
} // namespace kvservice
