#pragma once

#include "services/directory/PublishedCertificates.h"
#include "services/interfaces/IAuthenticationService.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvcomm
{
class CommsManager;
}

namespace kvservice
{
/** What the check found for one signature or for the sender's seal. */
struct SignerVerdict
{
    enum class Kind
    {
        /** An invitation nobody filled: nothing to check. */
        invitation,
        /** Made by the key the portal publishes for the signer (or on the holder's own card). */
        valid,
        invalid,
        /** The portal's directory could not be read, or is asked again later: to be checked again. */
        unchecked
    };
    /** Why it is not valid or not checked, as a kind: what follows from a verdict rests on this, never on words. */
    enum class Cause
    {
        /** Valid, or an invitation. */
        none,
        /** The value does not check with the certificate it carries, or does not hold what it signs. */
        mismatch,
        /** Its items cannot be read as a signature (a part missing or of another kind). */
        unreadable,
        /** A malformed invitation: one that carries what only a signature carries. */
        malformedInvitation,
        /** The seal holds another document's service order. */
        foreignOrder,
        /** The signed value repeats one listed before it that checked valid. */
        repeated,
        /** Made with a key other than the one the portal publishes for the signer now. */
        otherKey,
        /** The portal publishes no certificate for the signer. */
        unpublished,
        /** The portal lists the signer twice, with different names or keys. */
        listedTwice,
        /** The portal's directory cannot be read. */
        directoryUnreadable,
        /** The portal's directory could not be read soundly. */
        directoryUnsound,
        /** The portal is asked about the signer again within a minute. */
        askedAgainLater
    };
    Kind kind = Kind::unchecked;
    /** Why it is not valid or not checked: the system's own text, or what a failure said. */
    std::u16string reason;
    /** The signer's banner, as 39-character text. */
    std::u16string bannerText;
    /** Valid: the name the directory gives that banner; empty for the holder's own, checked with the card. */
    std::u16string publishedName;
    /** Valid with the certificate on the holder's card: the holder's own. */
    bool byHolderCard = false;
    Cause cause = Cause::none;
};

/** The verdicts on one document. */
struct DocumentVerdicts
{
    /** One for each "Doc%Signature", in document order. */
    std::vector<SignerVerdict> signatures;
    /** None when the document carries no sender's seal. */
    std::optional<SignerVerdict> seal;
    /** The directory read they rest on (SignatureChecker::directoryReadCount when the check ended). */
    unsigned directoryRead = 0;

    /** Some signature, or the seal, is to be checked again. */
    bool anyUnchecked() const;
};

/**
    Tells who made the signatures and the sender's seal of a document, the
    only way anything is shown as signed or sealed by a person. Each
    signed signature is checked as a level-1 verification does (the value
    recovered with the certificate it carries, the digest of its own items,
    the document link), then the key is bound to the person: the
    certificate must carry the key of the certificate the portal's directory
    publishes for the signer's banner. The holder's own signatures and seal
    may bind to the certificate on the holder's card instead, so they check
    without the portal. The seal's value must also hold the digest of the
    service order. A signature whose signed value repeats one listed before
    it that checked valid is not valid: one signer's consent does not count
    twice, and a bad row listed first does not spoil the genuine one.

    One verdict per signature: a failure of one never stops the others.
    The document's content is digested once, for all of them. The directory
    is kept for the session (see PublishedCertificates); one check is one
    round of it. A person it does not hold, or a key other than the one it
    holds, is asked about once more before the verdict says "not valid":
    until the portal may be asked, the verdict is unchecked. Any thread;
    one check at a time.
*/
class SignatureChecker
{
public:
    SignatureChecker(std::shared_ptr<kvcomm::CommsManager> commsManager,
                     std::shared_ptr<kvinterfaces::IAuthenticationService> holderCard);
    ~SignatureChecker();

    SignatureChecker(const SignatureChecker&) = delete;
    SignatureChecker& operator=(const SignatureChecker&) = delete;

    /**
        The verdicts on the document's bytes for the holder. Throws only
        when the bytes are no document (the item reader's failure). With
        holderAsked, the holder asked for the check: the directory may be
        read without waiting out the minute.
    */
    DocumentVerdicts check(const std::string& documentBytes, const kvinterfaces::KavroUser& holder,
                           bool holderAsked = false);

    /** Whether a check now may ask the portal's directory (see PublishedCertificates). */
    bool mayAskDirectoryNow();
    /** Changes at every read of the directory: verdicts made before it are stale. */
    unsigned directoryReadCount();
    /** The clock of the directory's minute; tests give their own. */
    void useClock(PublishedCertificates::Clock clock);

    /**
        What the directory publishes for the signer of the banner text, as a short text that changes when that
        does: a digest of the certificate, "none" when it publishes none, "twice" when it lists the banner twice.
        The directory is read only when the session holds no read of it yet, as a check would. None when the
        directory cannot be read now, or the text is no banner.
    */
    std::optional<std::string> publishedKeyOf(const std::u16string& bannerText);

private:
    using DirectoryRound = PublishedCertificates::Round;

    /** The key-binding step after the certificate's own check passed. */
    SignerVerdict bind(const std::string& certificateDer, const std::string& bannerBytes,
                       const kvinterfaces::KavroUser& holder, DirectoryRound& round);
    /** The holder's certificate from the card, read once; empty when the card cannot give it. */
    std::string holderCertificate();

    std::shared_ptr<kvinterfaces::IAuthenticationService> holderCard;
    std::unique_ptr<PublishedCertificates> published;
    std::mutex checkMutex;
    std::optional<std::string> cardCertificate;
};
} // namespace kvservice
