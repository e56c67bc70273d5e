/*
 * Answers person look-ups and certificate requests through the portal. findPersons reduces the
 * query to its lower-cased name part and fills the in-memory directory through fetchDirectory
 * whenever that directory is empty. It then returns each person whose search key contains that
 * text, and records failures in lookUpFailed instead of throwing them. fetchDirectory reads the
 * reply into a local map and swaps it in only once DirectoryTextReader has read it whole.
 * requestCertificate sends the request bytes, takes the base64 body from between the PEM markers
 * of the reply and decodes it, and answers empty on any failure.
 */
#include "services/directory/DirectoryService.h"

#include "model/base/ByteCodecs.h"
#include "model/base/RegexCache.h"
#include "model/base/TextHelpers.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "services/comms/CommsManager.h"
#include "services/comms/PathSegment.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <stdexcept>
#include <utility>

namespace kvservice
{
namespace
{
const char* const directoryListingPath = "/community/*/directory";
// Group 1 is the name before any '@', trimmed by the lazy match and the blanks around it; group 2
// is the part after '@'; group 3 is hexadecimal digits in parentheses. For "  Ann Lee @ north (1F)
// ", group 1 is "Ann Lee".
const char* const queryPattern = "^\\s*([^\\t@]+?)\\s*(?:@([^\\t(@]+?)\\s*(?:\\(([0-9A-Fa-f]+)\\)\\s*)?)?$";
const char* const certificateBeginLine = "-----BEGIN CERTIFICATE-----";
const char* const certificateEndLine = "-----END CERTIFICATE-----";

/** The lower-cased name part of a look-up query, as UTF-8. */
std::string searchTextOf(const std::u16string& query)
{
    boost::xpressive::smatch match;
    const std::string utf8Query = kvutils::toUtf8(query);
    std::string namePart;
    // A query the pattern rejects, such as "a\tb" with a tab inside the name, leaves the name part
    // empty; an empty search text is found in every key, so it selects everyone.
    if (boost::xpressive::regex_search(utf8Query, match, kvutils::compiledRegex(queryPattern)))
        namePart = match[1].str();
    std::u16string wideName = kvutils::fromUtf8(namePart);
    kvutils::toLower(wideName);
    return kvutils::toUtf8(wideName);
}

bool isBase64Character(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '/' || character == '=';
}
} // namespace

DirectoryService::DirectoryService(std::shared_ptr<kvcomm::CommsManager> comms) : commsManager(std::move(comms)) {}

DirectoryService::~DirectoryService() = default;

std::vector<std::shared_ptr<kvinterfaces::Person>> DirectoryService::findPersons(const std::u16string& query,
                                                                                 int /*count, not applied*/)
{
    std::vector<std::shared_ptr<kvinterfaces::Person>> found;
    // Reset before any work, so lastLookUpFailed speaks of this call alone.
    lookUpFailed = false;
    try
    {
        const std::string searchText = searchTextOf(query);
        // fetchDirectory throws when the portal or the read fails; the catch below then returns
        // whatever found holds, which here is nothing.
        if (directory.empty())
            fetchDirectory();
        for (const auto& [searchKey, person] : directory)
        {
            // The key also carries " [" and the lower-cased banner text, so a name part can match
            // banner digits too: "0a1b" finds a person whose banner text holds them.
            if (searchKey.find(searchText) != std::string::npos)
                found.push_back(person);
        }
    }
    catch (...)
    {
        // The pop-up shows what was found, and that the directory could not be read; the next keystroke asks again.
        lookUpFailed = true;
    }
    return found;
}

void DirectoryService::reservedOperation()
{
    throw std::logic_error("The method or operation is not implemented.");
}

std::string DirectoryService::requestCertificate(const std::string& requestBytes, int number, const std::string& text)
{
    try
    {
        const std::string path = kvutils::format("/CA/CSR/%s/%d", kvcomm::PathSegment::encode(text).c_str(), number);
        const std::string reply = kvcomm::CommsManager::requestOrThrow(path, commsManager, requestBytes);

        const std::size_t begin = reply.find(certificateBeginLine);
        if (begin == std::string::npos)
        {
            const std::string missing = std::string("missing ") + certificateBeginLine + " marker";
            throw kvdoc::keCommunicationError(508, "bad server response: '%s'", missing.c_str());
        }
        // bodyStart lies past the begin marker, so the end marker is searched for only after it.
        const std::size_t bodyStart = begin + std::char_traits<char>::length(certificateBeginLine);
        const std::size_t end = reply.find(certificateEndLine, bodyStart);
        if (end == std::string::npos)
        {
            const std::string missing = std::string("missing ") + certificateEndLine + " marker";
            throw kvdoc::keCommunicationError(508, "bad server response: '%s'", missing.c_str());
        }

        std::string base64;
        // Only base64 characters are kept, which drops the line breaks and any other bytes between
        // the markers before decoding.
        for (std::size_t position = bodyStart; position < end; ++position)
        {
            if (isBase64Character(reply[position]))
                base64 += reply[position];
        }
        return kvutils::base64Decode(base64);
    }
    catch (...)
    {
        // This catch covers the request, the two 508 errors above and the decoding alike, so every
        // failure reaches the caller as an empty string.
        return {};
    }
}

int DirectoryService::fetchDirectory()
{
    const std::string reply = kvcomm::CommsManager::requestOrThrow(directoryListingPath, commsManager, std::string());
    // A read that fails as a whole keeps nobody; a directory that gives nobody is asked for again.
    DirectoryTextReader::Directory whole;
    // read fills only the local map and throws before the swap, so a failed read leaves directory
    // exactly as it was.
    DirectoryTextReader::read(reply, whole);
    directory.swap(whole);
    return static_cast<int>(directory.size());
}
} // namespace kvservice
