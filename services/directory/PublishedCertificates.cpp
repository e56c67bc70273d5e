// The directory's published certificates, by banner, for the checks of signatures and seals.
#include "services/directory/PublishedCertificates.h"

#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/directory/DirectoryDisplayName.h"
#include "services/directory/DirectoryRecordReader.h"
#include "services/explorer/DirectoryEntryReader.h"

namespace kvservice
{
namespace
{
const char* const directoryPath = "/community/*/directory";

/** The 16 bytes of a directory entry's banner; empty when it has none. */
std::string bannerBytesOf(const std::u16string& text)
{
    return directoryBannerBytes(kvutils::toUtf8(text)).value_or(std::string());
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
        const Published published { directoryDisplayName(entry->getCivility(), entry->getFirstName(),
                                                         entry->getSurname()),
                                    entry->getCertificate() };
        const auto [kept, added] = fresh.emplace(banner, published);
        // Two entries for one banner that differ: the portal does not say which is the person's.
        if (!added && (kept->second.listedTwice || kept->second.displayName != published.displayName ||
                       kept->second.certificateDer != published.certificateDer))
            kept->second = Published { {}, {}, true };
    }
    byBanner.swap(fresh);
    read = true;
}
} // namespace kvservice
