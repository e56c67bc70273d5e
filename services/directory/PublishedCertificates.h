#pragma once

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
    look-up reads it, at the first look-up, and kept for the session; a
    banner it does not hold makes it read again, at most once for each
    refresh round the caller starts. Any thread; look-ups take turns.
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

    explicit PublishedCertificates(std::shared_ptr<kvcomm::CommsManager> commsManager);

    /**
        The directory's person of the 16 banner bytes, or none. When the
        banner is missing and mayReadAgain is set, the directory is read
        again first and mayReadAgain cleared. Throws the portal's failure
        when the directory cannot be read (nothing kept is lost).
    */
    std::optional<Published> find(const std::string& bannerBytes, bool& mayReadAgain);

private:
    void readDirectory();

    std::shared_ptr<kvcomm::CommsManager> commsManager;
    std::mutex lookUpMutex;
    bool read = false;
    std::map<std::string, Published> byBanner;
};
} // namespace kvservice
