// The directory's published certificates, by banner, for the checks of signatures and seals.
#include "services/directory/PublishedCertificates.h"

#include "model/base/Banner.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/directory/DirectoryDisplayName.h"
#include "services/explorer/DirectoryEntryReader.h"

#include <exception>

namespace kvservice
{
namespace
{
const char* const directoryPath = "/community/*/directory";

/** The 16 bytes of a directory banner text; empty when it is no banner. */
std::string bannerBytesOf(const std::u16string& text)
{
    try
    {
        const std::string bytes = kvutils::parseHexString(kvutils::toUtf8(text));
        if (bytes.size() < kvutils::Banner::byteCount)
            return {};
        return bytes.substr(0, kvutils::Banner::byteCount);
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace

PublishedCertificates::PublishedCertificates(std::shared_ptr<kvcomm::CommsManager> comms)
    : commsManager(std::move(comms))
{
}

std::optional<PublishedCertificates::Published> PublishedCertificates::find(const std::string& bannerBytes,
                                                                            bool& mayReadAgain)
{
    std::lock_guard<std::mutex> guard(lookUpMutex);
    if (!read)
    {
        readDirectory();
        mayReadAgain = false;
    }
    auto found = byBanner.find(bannerBytes);
    if (found == byBanner.end() && mayReadAgain)
    {
        mayReadAgain = false;
        readDirectory();
        found = byBanner.find(bannerBytes);
    }
    if (found == byBanner.end())
        return std::nullopt;
    return found->second;
}

void PublishedCertificates::readDirectory()
{
    const std::string text = kvcomm::CommsManager::requestOrThrow(directoryPath, commsManager, std::string());
    DirectoryEntryReader::Entries entries;
    DirectoryEntryReader::read(text, entries);
    std::map<std::string, Published> fresh;
    for (const auto& entry : entries)
    {
        const std::string banner = entry == nullptr ? std::string() : bannerBytesOf(entry->getBanner());
        if (banner.empty())
            continue;
        // Two entries for one banner: the later one holds, as in the person look-up.
        fresh[banner] =
            Published { directoryDisplayName(entry->getCivility(), entry->getFirstName(), entry->getSurname()),
                        entry->getCertificate() };
    }
    byBanner.swap(fresh);
    read = true;
}
} // namespace kvservice
