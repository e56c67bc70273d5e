#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kvcomm
{
class CommsManager;
}

namespace kvservice
{
/**
    What the portal's directory publishes for each banner: the person's
    name and the certificate ("PUB_KEY_CERT") that invitations are
    encrypted to. The directory is read over the portal as the person
    look-up reads it, at the first look-up, and kept for the session. It is
    read again only when what is kept leaves a doubt (a banner it does not
    hold, a key other than the one met), at most once in each round the
    caller starts and no sooner than a minute after the last request, read
    or failed: a portal sees no directory request at every refresh. A
    directory text that cannot be read whole (readDirectoryRecords) is a
    failed read: nobody is taken from it. Any thread; look-ups take turns.
*/
class PublishedCertificates
{
public:
    struct Published
    {
        std::u16string displayName;
        /** DER bytes; empty when the directory gives none. */
        std::string certificateDer;
        /**
            The directory lists the banner more than once, with other names
            or keys: no name and no certificate are published for it.
        */
        bool listedTwice = false;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /** What the caller's round may still ask of the portal: one check of a document is one round. */
    struct Round
    {
        /** The holder asked for it (Refresh): the minute since the last request is not waited for. */
        bool holderAsked = false;
        bool mayRead = true;
        /** This round read the directory. */
        bool readNow = false;
        /** This round's read failed: the portal is not asked again in it. */
        bool unreachable = false;
    };
    /** Whether what is kept for a banner settles the caller's question. */
    using Settled = std::function<bool(const std::optional<Published>& entry)>;
    struct Lookup
    {
        std::optional<Published> entry;
        /** Read less than a minute ago: the portal's answer now. Otherwise a doubt waits for the next request. */
        bool fresh = false;
    };

    /** How long a request to the directory stands for the portal's answer; none is made sooner. */
    static constexpr std::chrono::seconds askAgainAfter { 60 };

    /** With no clock, the steady clock. */
    explicit PublishedCertificates(std::shared_ptr<kvcomm::CommsManager> commsManager, Clock clock = {});

    /**
        The directory's person of the 16 banner bytes, or none. The directory
        is read first when nothing is kept yet, or when what is kept does not
        settle the question and the rules above let the round ask. Throws the
        portal's failure when the directory cannot be read (DirectorySpill
        when its text cannot be read whole), and the last request's failure
        again while nothing is kept and the portal may not be asked yet
        (nothing kept is lost).
    */
    Lookup find(const std::string& bannerBytes, Round& round, const Settled& settled);

    /** Whether a round may ask the portal now, a doubt permitting. */
    bool mayAskNow();
    /** How many reads succeeded so far: verdicts that rest on an earlier read are stale. */
    unsigned readCount();
    void useClock(Clock clock);

private:
    void readDirectory();
    bool mayAsk(const Round& round) const;
    std::optional<Published> kept(const std::string& bannerBytes) const;

    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::mutex lookUpMutex;
    Clock clock;
    bool read = false;
    std::optional<std::chrono::steady_clock::time_point> lastAsked;
    std::optional<std::chrono::steady_clock::time_point> lastRead;
    unsigned reads = 0;
    /** The last request's text could not be read whole. */
    bool lastSpilt = false;
    std::map<std::string, Published> byBanner;
};
} // namespace kvservice
