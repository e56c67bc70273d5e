// Who made a document's signatures and seal: each checked with its own certificate, then bound to the person.
#include "services/signer/SignatureChecker.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "services/directory/PublishedCertificates.h"
#include "services/signer/InviteeCertificate.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerWorkingTree.h"

#include <exception>
#include <functional>
#include <set>

namespace kvservice
{
namespace
{
const char16_t* const foreignKey = u"the key is not the one the portal publishes for this person";
const char16_t* const unpublished = u"the portal publishes no certificate for this person";
const char16_t* const directoryUnreadable = u"the portal's directory cannot be read";
const char16_t* const foreignOrder = u"the seal does not hold this document's service order";
const char16_t* const repeated = u"this signature repeats one listed before it";
const char16_t* const listedTwice = u"the portal lists this person twice, with different names or keys";

SignerVerdict verdictOf(SignerVerdict::Kind kind, std::u16string reason = {})
{
    SignerVerdict verdict;
    verdict.kind = kind;
    verdict.reason = std::move(reason);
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

    std::optional<PublishedCertificates::Published> entry;
    try
    {
        if (!round.unreachable)
            entry = published->find(bannerBytes, round.mayReadAgain);
    }
    catch (const std::exception&)
    {
        // Asked once for each check: an unreachable portal is not asked again for every signer.
        round.unreachable = true;
    }
    if (round.unreachable)
        return SignerVerdict { SignerVerdict::Kind::unchecked, directoryUnreadable, bannerText, {} };
    // Which of the two is the person's, the portal does not say: the signature may be genuine, or not.
    if (entry.has_value() && entry->listedTwice)
        return SignerVerdict { SignerVerdict::Kind::unchecked, listedTwice, bannerText, {} };
    if (!entry.has_value() || entry->certificateDer.empty())
        return SignerVerdict { SignerVerdict::Kind::invalid, unpublished, bannerText, {} };
    if (!haveSamePublicKey(certificateDer, entry->certificateDer))
        return SignerVerdict { SignerVerdict::Kind::invalid, foreignKey, bannerText, {} };
    return SignerVerdict { SignerVerdict::Kind::valid, {}, bannerText, entry->displayName };
}

DocumentVerdicts SignatureChecker::check(const std::string& documentBytes, const kvinterfaces::KavroUser& holder)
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
    // A verdict of its own for every signer: whatever one signer's items do, the next is still checked.
    const auto judge = [&](const std::function<SignerVerdict()>& checkOne)
    {
        try
        {
            return checkOne();
        }
        catch (const std::exception& failure)
        {
            return verdictOf(SignerVerdict::Kind::invalid, failureText(failure));
        }
    };
    const auto bindChecked =
        [&](int status, const std::u16string& message, kvdoc::CompositeItem& signer, const std::string& banner)
    {
        if (status != statusVerified)
            return verdictOf(SignerVerdict::Kind::invalid, message);
        return bind(signer.getBinary("Certificate"), banner, holder, round);
    };

    DocumentVerdicts verdicts;
    // A signature copied into the document a second time is one signature, not two signers' consent.
    std::set<std::string> signedValues;
    unsigned count = 0;
    for (kvdoc::CompositeItem* signature : compositeChildren(*tree, "Doc%Signature"))
    {
        ++count;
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
                    return verdictOf(fault.empty() ? SignerVerdict::Kind::invitation : SignerVerdict::Kind::invalid,
                                     fault);
                }
                const std::string signedValue =
                    signature->contains("Value") ? signature->findChild("Value").getValueBytes(nullptr) : "";
                if (signedValues.count(signedValue) != 0)
                    return verdictOf(SignerVerdict::Kind::invalid, repeated);
                std::u16string message;
                std::optional<SignatureValueBlock> value;
                const int status = checkWithOwnCertificate(*signature, bannerText, link(), value, message);
                SignerVerdict bound = bindChecked(status, message, *signature, banner);
                // Only a value that checked valid is seen: a bad row listed first cannot spoil the genuine one.
                if (bound.kind == SignerVerdict::Kind::valid)
                    signedValues.insert(signedValue);
                return bound;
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
                    return verdictOf(SignerVerdict::Kind::invalid, foreignOrder);
                return bindChecked(status, message, *seal, banner);
            });
        if (verdict.bannerText.empty())
            verdict.bannerText = bannerText;
        verdicts.seal = std::move(verdict);
    }
    return verdicts;
}
} // namespace kvservice
