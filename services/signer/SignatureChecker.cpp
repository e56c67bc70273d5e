// Who made a document's signatures and seal: each checked with its own certificate, then bound to the person.
#include "services/signer/SignatureChecker.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "services/directory/DirectoryRecordReader.h"
#include "services/directory/PublishedCertificates.h"
#include "services/signer/InviteeCertificate.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerWorkingTree.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>

namespace kvservice
{
namespace
{
// A key other than the one published now may be an older one of the same person, renewed since: not a forgery.
const char16_t* const otherKey = u"made with a key other than the one the portal publishes for this person now";
const char16_t* const unpublished = u"the portal publishes no certificate for this person";
const char16_t* const directoryUnreadable = u"the portal's directory cannot be read";
// A spill may hide the person or give the banner another key: the signature may be genuine, or not.
const char16_t* const directoryUnsound = u"the portal's directory could not be read soundly";
const char16_t* const askedAgainLater = u"the portal is asked about this person again within a minute";
const char16_t* const foreignOrder = u"the seal does not hold this document's service order";
const char16_t* const repeated = u"this signature repeats one listed before it";
const char16_t* const listedTwice = u"the portal lists this person twice, with different names or keys";

using Cause = SignerVerdict::Cause;

SignerVerdict verdictOf(SignerVerdict::Kind kind, Cause cause = Cause::none, std::u16string reason = {},
                        std::u16string bannerText = {})
{
    SignerVerdict verdict;
    verdict.kind = kind;
    verdict.reason = std::move(reason);
    verdict.bannerText = std::move(bannerText);
    verdict.cause = cause;
    return verdict;
}

std::u16string failureText(const std::exception& failure)
{
    try
    {
        return kvutils::fromUtf8(failure.what());
    }
    catch (const std::exception&)
    {
        return u"unreadable failure";
    }
}

kvdoc::CompositeItem* sealOf(kvdoc::Tarnil& tree)
{
    if (!tree.contains("Snd%SenderSeal"))
        return nullptr;
    return dynamic_cast<kvdoc::CompositeItem*>(&tree.findChild("Snd%SenderSeal"));
}
} // namespace

SignatureChecker::SignatureChecker(std::shared_ptr<kvcomm::CommsManager> commsManager,
                                   std::shared_ptr<kvinterfaces::IAuthenticationService> card)
    : holderCard(std::move(card)), published(std::make_unique<PublishedCertificates>(std::move(commsManager)))
{
}

SignatureChecker::~SignatureChecker() = default;

std::string SignatureChecker::holderCertificate()
{
    if (cardCertificate.has_value())
        return *cardCertificate;
    if (holderCard == nullptr)
        return {};
    try
    {
        std::string certificate = holderCard->getUserCertificate();
        if (!certificate.empty())
            cardCertificate = certificate;
        return certificate;
    }
    catch (const std::exception&)
    {
        return {}; // the card cannot say now: the directory decides, and the card is asked again next time
    }
}

SignerVerdict SignatureChecker::bind(const std::string& certificateDer, const std::string& bannerBytes,
                                     const kvinterfaces::KavroUser& holder, DirectoryRound& round)
{
    const std::u16string bannerText = bannerTextOf(bannerBytes);
    const bool holderOwn = !holder.getAddress().empty() && bannerText == holder.getAddress();
    // The holder's own, made with the key on the card: checked without the portal, under the document's name.
    if (holderOwn && haveSamePublicKey(certificateDer, holderCertificate()))
        return SignerVerdict { SignerVerdict::Kind::valid, {}, bannerText, {}, true };

    // What the directory holds settles it when it publishes this very key; anything else is asked once more.
    const auto settled = [&certificateDer](const std::optional<PublishedCertificates::Published>& entry)
    {
        return entry.has_value() && !entry->certificateDer.empty() &&
               haveSamePublicKey(certificateDer, entry->certificateDer);
    };
    PublishedCertificates::Lookup found;
    try
    {
        found = published->find(bannerBytes, round, settled);
    }
    catch (const DirectorySpill&)
    {
        return verdictOf(SignerVerdict::Kind::unchecked, Cause::directoryUnsound, directoryUnsound, bannerText);
    }
    catch (const std::exception&)
    {
        return verdictOf(SignerVerdict::Kind::unchecked, Cause::directoryUnreadable, directoryUnreadable, bannerText);
    }
    // Which of the two is the person's, the portal does not say: the signature may be genuine, or not.
    if (found.entry.has_value() && found.entry->listedTwice)
        return verdictOf(SignerVerdict::Kind::unchecked, Cause::listedTwice, listedTwice, bannerText);
    if (settled(found.entry))
        return SignerVerdict { SignerVerdict::Kind::valid, {}, bannerText, found.entry->displayName };
    if (!found.fresh)
        return verdictOf(SignerVerdict::Kind::unchecked, Cause::askedAgainLater, askedAgainLater, bannerText);
    if (!found.entry.has_value() || found.entry->certificateDer.empty())
        return verdictOf(SignerVerdict::Kind::invalid, Cause::unpublished, unpublished, bannerText);
    return verdictOf(SignerVerdict::Kind::invalid, Cause::otherKey, otherKey, bannerText);
}

bool DocumentVerdicts::anyUnchecked() const
{
    const auto unchecked = [](const SignerVerdict& verdict) { return verdict.kind == SignerVerdict::Kind::unchecked; };
    return std::any_of(signatures.begin(), signatures.end(), unchecked) || (seal.has_value() && unchecked(*seal));
}

bool SignatureChecker::mayAskDirectoryNow()
{
    return published->mayAskNow();
}

unsigned SignatureChecker::directoryReadCount()
{
    return published->readCount();
}

void SignatureChecker::useClock(PublishedCertificates::Clock clock)
{
    published->useClock(std::move(clock));
}

DocumentVerdicts SignatureChecker::check(const std::string& documentBytes, const kvinterfaces::KavroUser& holder,
                                         bool holderAsked)
{
    std::lock_guard<std::mutex> guard(checkMutex);
    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTree(documentBytes);

    // The content is digested once, and only when something signed needs it.
    std::optional<std::string> documentLink;
    const auto link = [&]() -> const std::string&
    {
        if (!documentLink.has_value())
            documentLink = documentLinkOf(*tree);
        return *documentLink;
    };
    DirectoryRound round;
    round.holderAsked = holderAsked;
    // A verdict of its own for every signer: whatever one signer's items do, the next is still checked.
    const auto judge = [&](const std::function<SignerVerdict()>& checkOne)
    {
        try
        {
            return checkOne();
        }
        catch (const std::exception& failure)
        {
            return verdictOf(SignerVerdict::Kind::invalid, Cause::unreadable, failureText(failure));
        }
    };
    DocumentVerdicts verdicts;
    // A binding made on the kept directory before this round read it again is made again on what it read.
    struct Binding
    {
        std::string certificateDer;
        std::string bannerBytes;
        bool seal = false;
        std::size_t index = 0;
    };
    std::vector<Binding> boundBeforeRead;
    const auto bindChecked = [&](int status, const std::u16string& message, kvdoc::CompositeItem& signer,
                                 const std::string& banner, bool seal)
    {
        if (status != statusVerified)
            return verdictOf(SignerVerdict::Kind::invalid, Cause::mismatch, message);
        std::string certificate = signer.getBinary("Certificate");
        if (!round.readNow)
            boundBeforeRead.push_back(Binding { certificate, banner, seal, verdicts.signatures.size() });
        return bind(certificate, banner, holder, round);
    };

    // Each signature's signed value, in document order, for the repeat rule once every row is judged.
    std::vector<std::string> signedValues;
    unsigned count = 0;
    for (kvdoc::CompositeItem* signature : compositeChildren(*tree, "Doc%Signature"))
    {
        ++count;
        signedValues.emplace_back();
        std::u16string bannerText;
        SignerVerdict verdict = judge(
            [&]
            {
                if (!signature->contains("Signatory") || !signature->contains("SigningCell"))
                    throw kvdoc::keCorruptedDocument(112, signermessages::missingItem, "Signatory|SigningCell",
                                                     "Doc%Signature", count);
                const std::string banner = signerBannerOf(*signature);
                bannerText = bannerTextOf(banner);
                if (isInvitation(*signature))
                {
                    const std::u16string fault = malformedInvitationFault(*signature);
                    if (fault.empty())
                        return verdictOf(SignerVerdict::Kind::invitation);
                    return verdictOf(SignerVerdict::Kind::invalid, Cause::malformedInvitation, fault);
                }
                signedValues.back() =
                    signature->contains("Value") ? signature->findChild("Value").getValueBytes(nullptr) : "";
                std::u16string message;
                std::optional<SignatureValueBlock> value;
                const int status = checkWithOwnCertificate(*signature, bannerText, link(), value, message);
                return bindChecked(status, message, *signature, banner, false);
            });
        if (verdict.bannerText.empty())
            verdict.bannerText = bannerText;
        verdicts.signatures.push_back(std::move(verdict));
    }

    if (kvdoc::CompositeItem* seal = sealOf(*tree))
    {
        std::u16string bannerText;
        SignerVerdict verdict = judge(
            [&]
            {
                const std::string banner = seal->getChildAs<kvdoc::CompositeItem>("Signatory").getBinary("Banner");
                bannerText = bannerTextOf(banner);
                std::u16string message;
                std::optional<SignatureValueBlock> value;
                const int status = checkSealWithOwnCertificate(*seal, bannerText, link(), value, message);
                if (status == statusVerified &&
                    !digestMatches(digestOfChildren(*tree, { "Snd%ServiceOrder" }, "Snd%ServiceOrder"), value->part(2)))
                    return verdictOf(SignerVerdict::Kind::invalid, Cause::foreignOrder, foreignOrder);
                return bindChecked(status, message, *seal, banner, true);
            });
        if (verdict.bannerText.empty())
            verdict.bannerText = bannerText;
        verdicts.seal = std::move(verdict);
    }
    if (round.readNow)
        for (const auto& binding : boundBeforeRead)
            (binding.seal ? *verdicts.seal : verdicts.signatures[binding.index]) =
                judge([&] { return bind(binding.certificateDer, binding.bannerBytes, holder, round); });
    // A signature copied into the document a second time is one signature, not two signers' consent. Only a
    // value that checked valid is seen: a bad row listed first cannot spoil the genuine one.
    std::set<std::string> validValues;
    for (std::size_t index = 0; index < verdicts.signatures.size(); ++index)
    {
        auto& verdict = verdicts.signatures[index];
        if (verdict.kind == SignerVerdict::Kind::valid && !validValues.insert(signedValues[index]).second)
            verdict = verdictOf(SignerVerdict::Kind::invalid, Cause::repeated, repeated, verdict.bannerText);
    }
    verdicts.directoryRead = published->readCount();
    return verdicts;
}
std::optional<std::string> SignatureChecker::publishedKeyOf(const std::u16string& bannerText)
{
    kvutils::Banner banner;
    if (kvutils::parseBannerText(banner.data(), kvutils::toUtf8(bannerText)) != int(kvutils::Banner::byteCount))
        return std::nullopt;
    std::lock_guard<std::mutex> guard(checkMutex);
    DirectoryRound round;
    PublishedCertificates::Lookup found;
    try
    {
        // Whatever is kept answers: only a session that holds no read yet asks the portal.
        found = published->find(banner.toBytes(), round,
                                [](const std::optional<PublishedCertificates::Published>&) { return true; });
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
    if (found.entry.has_value() && found.entry->listedTwice)
        return std::string("twice");
    if (!found.entry.has_value() || found.entry->certificateDer.empty())
        return std::string("none");
    kvdoc::RIPEMD160_HashAlgorithm digest;
    std::string value;
    const auto& der = found.entry->certificateDer;
    if (digest.hashInit() != 1 || digest.hashUpdate(der.data(), der.data() + der.size()) != 1 ||
        digest.hashFinal(value) != 1)
        return std::nullopt;
    static const char* const digits = "0123456789abcdef";
    std::string hex;
    for (const auto byte : value)
    {
        hex += digits[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        hex += digits[static_cast<unsigned char>(byte) & 0xF];
    }
    return hex;
}
} // namespace kvservice
