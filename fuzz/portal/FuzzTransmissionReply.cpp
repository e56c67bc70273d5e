// The portal's reply to a transmission, applied to a sealed document: it is taken whole or not at all.
#include "FuzzDocumentFormat.h"

#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "services/explorer/TransmissionReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
/** A sealed document's parts that the check reads; not a whole document, so compared without the schema. */
void fillSealedParts(kvdoc::Tarnil& document)
{
    auto order = std::make_unique<kvdoc::CompositeItem>("Snd%ServiceOrder");
    auto seal = std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal");
    seal->addChild(std::make_unique<kvdoc::CompositeItem>("Signatory"));
    document.addChild(std::move(order));
    document.addChild(std::move(seal));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::installDocumentFormat();
    const std::string reply(reinterpret_cast<const char*>(data), size);
    kvdoc::Tarnil document;
    fillSealedParts(document);
    const std::string before = document.getValueBytes(nullptr);
    try
    {
        kvservice::applyTransmissionReply(document, reply, "/account/uid/x/tarnil/psid/y");
    }
    catch (const kvdoc::keException&)
    {
        if (document.getValueBytes(nullptr) != before)
            fuzzsupport::fail("a refused transmission reply changed the document");
        return 0;
    }
    if (!document.contains("Doc%Journal") || !document.contains("Doc%RegisteredDeliveryNotice"))
        fuzzsupport::fail("a transmission reply was taken without its journal and notice");
    return 0;
}
