#include "services/signer/SignerPortal.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/ByteViewStreamBuffer.h"
#include "services/comms/PathSegment.h"
#include "services/comms/QuotedText.h"
#include "services/signer/SignerMessages.h"

#include <istream>
#include <stdexcept>

namespace kvservice
{
namespace signerportal
{
namespace
{
const char* const userIdPattern = "(?:[0-9A-Fa-f]{4}:[0-9A-Fa-f]{4}~)?[0-9]{1,3}(?:\\.[0-9]{1,3}){4}";
const char* const bannerPattern = "[0-9A-Fa-f]{4}(?::[0-9A-Fa-f]{4}){7}";
const char* const copyNamePattern = "[0-9A-Za-z]{1,64}\\.[0-9]{1,16}";

// Enough of a reader's message to say what was wrong, never a flood of portal bytes.
constexpr std::size_t quotedFailureLimit = 400;

[[noreturn]] void raiseBadStructure(const std::string& path, const char* failure)
{
    const std::string argument =
        path + " - invalid server response structure: " + kvcomm::QuotedText::clean(failure, quotedFailureLimit);
    throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, argument.c_str());
}

bool atEnd(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    return buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof();
}
} // namespace

std::string userIdSegment(const std::u16string& userId)
{
    return kvcomm::PathSegment::encode(kvutils::toUtf8(userId), userIdPattern);
}

std::string bannerSegment(const std::u16string& bannerText)
{
    return kvcomm::PathSegment::encode(kvutils::toUtf8(bannerText), bannerPattern);
}

std::string copyNameSegment(const kvdoc::CompositeItem& deliveryNotice)
{
    const std::u16string name = deliveryNotice.getText("SubmissionUID") + u"." + deliveryNotice.getText("CopyNumber");
    return kvcomm::PathSegment::encode(kvutils::toUtf8(name), copyNamePattern);
}

std::string requestItems(const std::shared_ptr<kvcomm::CommsManager>& commsManager, const std::string& path,
                         const std::string& body)
{
    if (!commsManager)
    {
        const std::string argument = path + " - no comms manager";
        throw kvdoc::keCommunicationError(502, "no connection to server: '%s'", argument.c_str());
    }
    std::string reply = kvcomm::CommsManager::requestOrThrow(path, commsManager, body);
    if (reply.empty())
    {
        const std::string argument = path + " - empty response from server";
        throw kvdoc::keCommunicationError(508, signermessages::badServerResponse, argument.c_str());
    }
    return reply;
}

std::vector<std::unique_ptr<kvdoc::Item>> readReplyItems(const std::string& reply, const std::string& path)
{
    std::vector<std::unique_ptr<kvdoc::Item>> items;
    try
    {
        if (kvdoc::itemReader == nullptr)
            throw kvdoc::keSystemError(301, signermessages::missingImplementation, "KVX", "kvdoc::CompositeItem",
                                       "setValueBytes", "itemReader");
        kvdoc::ByteViewStreamBuffer buffer(reply);
        std::istream stream(&buffer);
        for (;;)
        {
            std::unique_ptr<kvdoc::Item> item = kvdoc::itemReader(stream);
            if (!item)
                break;
            items.push_back(std::move(item));
            if (atEnd(stream))
                break;
        }
    }
    catch (const kvdoc::keException& failure)
    {
        raiseBadStructure(path, failure.what());
    }
    catch (const std::range_error& failure)
    {
        // Text that is not UTF-8 is as unusable as a broken item.
        raiseBadStructure(path, failure.what());
    }
    return items;
}
} // namespace signerportal
} // namespace kvservice
