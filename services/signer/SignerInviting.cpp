// Inviting signatories: each invitee gets an invitation and a token for the holder's content key.
#include "services/signer/SignerSupportService.h"

#include "model/base/Banner.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/persons/NaturalPerson.h"
#include "services/signer/HolderTokenKey.h"
#include "services/signer/InviteeCertificate.h"
#include "services/signer/SignerDigests.h"
#include "services/signer/SignerMessages.h"
#include "services/signer/SignerTranslation.h"
#include "services/signer/SignerWorkingTree.h"
#include "services/values/NaturalPerson.h"

namespace kvservice
{
namespace
{
const char* const operationName = "SignerSupportService::inviteSignatory()";
const char* const invitingStep = "invite signatories";
constexpr std::size_t bannerTextLength = 39;

[[noreturn]] void raiseBadInvitee(const std::string& argument, const char* reason)
{
    throw kvdoc::keInvalidOperation(2, signermessages::invalidArgument, operationName, argument.c_str(), reason);
}

/** "Signatory": the invitee's banner bytes and natural person, position included when a function is given. */
std::unique_ptr<kvdoc::CompositeItem> signatoryOf(const kvinterfaces::DirectoryEntry& entry, const std::string& banner)
{
    kvinterfaces::NaturalPerson person(u"");
    entry.toNaturalPerson(person);
    auto personItem = std::make_unique<kvdoc::NaturalPerson>(
        person.getFirstName(), person.getSurname(), person.getCivility(), person.getAlias(), person.getSuffix());
    if (!person.getFunction().empty())
        personItem->setPosition(person.getFunction(), person.getFunctionFor(), person.getDivision());

    auto signatory = std::make_unique<kvdoc::CompositeItem>("Signatory");
    signatory->addChild(std::make_unique<kvdoc::BinaryItem>("Banner", banner, kvdoc::ByteRepresentation_Raw));
    signatory->addChild(std::move(personItem));
    return signatory;
}

/** The 16 banner bytes of an invitee, after the checks that come before any invitation is made. */
std::string checkedBanner(const kvinterfaces::DirectoryEntry* entry, std::size_t number)
{
    const std::string invitee = "invited signatory " + std::to_string(number);
    if (entry == nullptr)
        raiseBadInvitee(invitee, "must be supplied");
    if (entry->getCertificate().empty())
        raiseBadInvitee(invitee + " publicKeyCertificate", "must be supplied (empty certif not allowed)");
    if (entry->getPersonType() != kvinterfaces::DirectoryEntry::naturalPersonType)
        raiseBadInvitee(invitee, "must be a Natural Person");

    const char* const bannerReason =
        "must own a not empty and complete banner whose representation is always 39 chars long";
    const std::u16string bannerText = entry->getBanner();
    if (bannerText.size() != bannerTextLength)
        raiseBadInvitee(invitee, bannerReason);
    kvutils::Banner banner;
    if (kvutils::parseBannerText(banner.data(), kvutils::toUtf8(bannerText)) != int(kvutils::Banner::byteCount))
        raiseBadInvitee(invitee, bannerReason);
    return banner.toBytes();
}
} // namespace

std::string
SignerSupportService::inviteSignatory(const std::string& document,
                                      const std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>>& invitees,
                                      const std::u16string& tokenText)
{
    const kvinterfaces::KavroUser user = authenticationService->getCurrentUser();
    // The tree lives within this call, as document does: its body is read in place.
    std::unique_ptr<kvdoc::Tarnil> tree = loadWorkingTreeViewing(document);

    kvdoc::CompositeItem* token = findHolderToken(*tree, user.getUserId());
    if (token == nullptr)
        throw kvdoc::keCorruptedDocument(112, signermessages::missingItem,
                                         holderTokenPathText(user.getUserId()).c_str(), "kavro document", 1u);
    const HolderTokenKey tokenKey(*token, *authenticationService->getCardEncryption());
    // A stale key (another document's, or cut short) is never passed on to an invitee.
    const std::string documentLink = documentLinkOf(*tree);
    tokenKey.requireExactFor(documentLink, invitingStep);

    const std::string holderCertificate = authenticationService->getUserCertificate();
    int invitationCount = 0;
    std::size_t number = 0;
    for (const std::shared_ptr<kvinterfaces::DirectoryEntry>& entry : invitees)
    {
        ++number;
        const std::string banner = checkedBanner(entry.get(), number);
        // The key is encrypted for this certificate only: it must be the invitee's, and a real key.
        const std::string fault = inviteeCertificateFault(entry->getCertificate(), banner, holderCertificate);
        if (!fault.empty())
            raiseBadInvitee("invited signatory " + std::to_string(number) + " publicKeyCertificate", fault.c_str());
        std::unique_ptr<kvdoc::CompositeItem> signatory = signatoryOf(*entry, banner);

        kvdoc::RSAPub_Encryption inviteeCipher(entry->getCertificate());
        const std::unique_ptr<kvdoc::AES_Encryption> contentCipher = tokenKey.contentCipher(invitingStep);
        const std::u16string context = translateSignerText("Editor:") + user.getName();

        std::string cellReference = kvutils::toUtf8(entry->getSigningCell());
        std::u16string role = entry->getRole();
        if (tree->inviteSignatory(std::move(signatory), documentLink, *contentCipher, inviteeCipher, cellReference,
                                  role, context, tokenText) != 0)
            ++invitationCount;
    }
    return invitationCount > 0 ? serializeWorkingTree(*tree) : document;
}
} // namespace kvservice
