// A token or remote-signature reply: read as items, then checked as the signer checks it.
#include "FuzzDocumentFormat.h"

#include "model/base/keException.h"
#include "services/signer/SignerPortal.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::installDocumentFormat();
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<kvdoc::Item>> items;
    try
    {
        items = kvservice::signerportal::readReplyItems(reply, "/token");
    }
    catch (const kvdoc::keException&)
    {
        return 0;
    }
    const std::string banner(16, '\x01');
    try
    {
        // What is taken is only ever the holder's token and invitation.
        const auto taken = kvservice::signerportal::holderTokenReply(
            kvservice::signerportal::readReplyItems(reply, "/token"), u"8.0.0.0.2", banner);
        for (const auto& item : taken)
            if (item->getTag() != "Rcp%Token" && item->getTag() != "Local%Token" && item->getTag() != "Doc%Signature")
                fuzzsupport::fail("a token reply gave an item that is neither a token nor an invitation");
    }
    catch (const kvdoc::keException&)
    {
    }
    kvdoc::CompositeItem sent("Doc%Signature");
    try
    {
        const auto parts =
            kvservice::signerportal::remoteSignatureParts(std::move(items), sent, "certificate", std::string(20, '\0'));
        if (parts.size() != 2 || parts[0]->getTag() != "Doc%Signature" || parts[1]->getTag() != "Doc%Journal")
            fuzzsupport::fail("a remote signature reply was taken without its signature and journal");
    }
    catch (const kvdoc::keException&)
    {
    }
    return 0;
}
