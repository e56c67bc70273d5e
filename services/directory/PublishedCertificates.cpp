// The directory's published certificates, by banner, for the checks of signatures and seals.
#include "services/directory/PublishedCertificates.h"

#include "model/base/Utf8Codec.h"
#include "services/comms/CommsManager.h"
#include "services/directory/DirectoryDisplayName.h"
#include "services/directory/DirectoryRecordReader.h"
#include "services/explorer/DirectoryEntryReader.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace kvservice
{
namespace
{
const char* const publishedDirectoryPath = "/community/*/directory";

/** The 16 bytes of a directory entry's banner; empty when it has none. */
std::string bannerBytesOf(const std::u16string& text)
{
    return directoryBannerBytes(kvutils::toUtf8(text)).value_or(std::string());
}

/** The failure of a round that may not read the directory now: the last request's, a spill or an unread one. */
[[noreturn]] void failAsLastRequest(bool lastSpilt)
{
    if (lastSpilt)
        throw DirectorySpill();
    throw std::runtime_error("the portal's directory cannot be read");
}
} // namespace

PublishedCertificates::PublishedCertificates(std::shared_ptr<kvcomm::CommsManager> comms, Clock givenClock)
    : commsManager(std::move(comms))
{
    useClock(std::move(givenClock));
}

void PublishedCertificates::useClock(Clock givenClock)
{
    std::lock_guard<std::mutex> guard(lookUpMutex);
    clock = givenClock ? std::move(givenClock) : Clock([] { return std::chrono::steady_clock::now(); });
}

bool PublishedCertificates::mayAsk(const Round& round) const
{
    return round.mayRead && !round.unreachable &&
           (round.holderAsked || !lastAsked.has_value() || clock() - *lastAsked >= askAgainAfter);
}

bool PublishedCertificates::mayAskNow()
{
    std::lock_guard<std::mutex> guard(lookUpMutex);
    return mayAsk(Round());
}

unsigned PublishedCertificates::readCount()
{
    std::lock_guard<std::mutex> guard(lookUpMutex);
    return reads;
}

std::optional<PublishedCertificates::Published> PublishedCertificates::kept(const std::string& bannerBytes) const
{
    const auto found = byBanner.find(bannerBytes);
    if (found == byBanner.end())
        return std::nullopt;
    return found->second;
}

PublishedCertificates::Lookup PublishedCertificates::find(const std::string& bannerBytes, Round& round,
                                                          const Settled& settled)
{
    std::lock_guard<std::mutex> guard(lookUpMutex);
    // A read less than a minute old is the portal's answer now: asking again could only repeat it.
    const bool answerNow = round.readNow || (lastRead.has_value() && clock() - *lastRead < askAgainAfter);
    if (read && (answerNow || settled(kept(bannerBytes))))
        return Lookup { kept(bannerBytes), answerNow };
    if (round.unreachable)
        failAsLastRequest(lastSpilt);
    if (!mayAsk(round))
    {
        if (!read)
            failAsLastRequest(lastSpilt);
        return Lookup { kept(bannerBytes), false };
    }
    // A read that fails counts as a request too: an unreachable portal is not asked at every refresh.
    round.mayRead = false;
    lastAsked = clock();
    try
    {
        lastSpilt = false;
        readDirectory();
    }
    catch (const DirectorySpill&)
    {
        lastSpilt = true;
        round.unreachable = true;
        throw;
    }
    catch (const std::exception&)
    {
        round.unreachable = true;
        throw;
    }
    ++reads;
    lastRead = lastAsked;
    round.readNow = true;
    return Lookup { kept(bannerBytes), true };
}

void PublishedCertificates::readDirectory()
{
    const std::string text = kvcomm::CommsManager::requestOrThrow(publishedDirectoryPath, commsManager, std::string());
    // A text that cannot be read whole throws here: nothing kept is replaced by it.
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
