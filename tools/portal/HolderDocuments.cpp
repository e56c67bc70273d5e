/*
 * Builds and rewrites one holder's documents with the document model. Each public step parses the
 * serialized bytes into a Tarnil, changes its items and serializes it again, so the steps chain by
 * feeding one step's output into the next: create, addAddressees, signLocally, seal,
 * transmissionBody, then mergeRegistration. Signature and seal values are runs of 20-byte
 * RIPEMD-160 digests, either over chosen children or over raw bytes, and are encrypted with the
 * holder's card encryption. fillSignature is shared by local and remote signing, and both get the
 * holder's token key through tokenKeyIn. signRemotely first opens the registered copy to get the
 * plain content whose digest goes into the value.
 */
#include "tools/portal/HolderDocuments.h"

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/document/SecretBytes.h"
#include "model/document/SigningCell.h"
#include "model/document/Tarnil.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/TextItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"
#include "model/persons/RegisteredPerson.h"
#include "security/crypto/AES_Encryption.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "tools/portal/ItemBytes.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace kvportal
{
namespace
{
// Width of every slot in a signature or seal value (20 bytes for RIPEMD-160). It is also where a
// token key splits: the first 20 bytes go into a signature value and the rest is the AES
// credential.
constexpr std::size_t holderDigestLength = kvdoc::RIPEMD160_HashAlgorithm::digestLength;
const char* const editorRole = "Editor";
const char* const defaultContractorRole = "Contractor";
// Part path given to every SigningCell that addAddressees creates.
const char* const signedPartPath = "/Doc%Content/MainPart";

std::u16string wide(const std::string& text)
{
    return kvutils::fromUtf8(text);
}

// hashFinal must return exactly 1; any other result is reported together with the algorithm's last
// error.
std::string finish(kvdoc::RIPEMD160_HashAlgorithm& digest)
{
    std::string result;
    if (digest.hashFinal(result) != 1)
        throw std::runtime_error("the digest failed: " + digest.getLastError());
    return result;
}

// Hashes the listed children one after another into a single digest, so the order of tags is part
// of the result. Reordering a list changes every value built from it.
std::string holderDigestOfChildren(kvdoc::CompositeItem& parent, std::initializer_list<const char*> tags)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    digest.hashInit();
    for (const char* tag : tags)
        parent.hashChild(digest, tag);
    return finish(digest);
}

// Digest of raw bytes; fillSignature uses it for the plain content.
std::string digestOf(const std::string& bytes)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    digest.hashInit();
    digest.hashUpdate(bytes.data(), bytes.data() + bytes.size());
    return finish(digest);
}

// The lookup goes through getChildAs, so any failure for a missing or differently typed child
// comes from that method.
kvdoc::CompositeItem& requiredComposite(const kvdoc::CompositeItem& parent, const char* tag)
{
    return parent.getChildAs<kvdoc::CompositeItem>(tag);
}

// Takes every direct Doc%Signature child that is a composite, using equal_range over the children.
// The pointers come from the current children, which is why seal collects them again after each
// removal.
std::vector<kvdoc::CompositeItem*> signaturesOf(const kvdoc::CompositeItem& document)
{
    std::vector<kvdoc::CompositeItem*> found;
    const auto range = document.getChildren().equal_range("Doc%Signature");
    for (auto child = range.first; child != range.second; ++child)
    {
        if (auto* composite = dynamic_cast<kvdoc::CompositeItem*>(child->second.get()))
            found.push_back(composite);
    }
    return found;
}

// A signature counts as filled only when it has both DateSigned and Value. fillSignature adds
// both.
bool isSigned(const kvdoc::CompositeItem& signature)
{
    return signature.contains("DateSigned") && signature.contains("Value");
}

/** Removes one signature of a document: the one with its version tag's marker. */
void removeSignature(kvdoc::CompositeItem& document, const kvdoc::CompositeItem& signature)
{
    // Selection is by marker value, so every Doc%Signature whose VersionTag/Marker equals this one
    // is removed, not only the object passed in.
    const std::string marker = requiredComposite(signature, "VersionTag").getBinary("Marker");
    document.removeAll("Doc%Signature[VersionTag/Marker==$1]", { marker });
}

// Cell label for journal text. It is "?" without a SigningCell; otherwise it is the sequence,
// prefixed by the parent cell and a dot when one is set. For example, parent "2" and sequence 1
// give "2.1", and no parent with sequence 3 gives "3".
std::string cellOf(const kvdoc::CompositeItem& signature)
{
    if (!signature.contains("SigningCell"))
        return "?";
    const auto& cell = requiredComposite(signature, "SigningCell");
    const std::string parent = cell.getPath("ParentCell");
    return (parent.empty() ? std::string() : parent + ".") + std::to_string(cell.getInteger("Sequence"));
}

std::unique_ptr<kvdoc::QualifiedPerson> personItemOf(const WorldPerson& person)
{
    // Type 1 builds a moral person from surname and suffix; every other type builds a natural
    // person. Division only reaches a natural person's position.
    if (person.type == 1)
    {
        auto moral = std::make_unique<kvdoc::MoralPerson>(wide(person.surname), wide(person.suffix));
        if (!person.function.empty())
            moral->setPosition(wide(person.function), wide(person.forWhom));
        return moral;
    }
    auto natural = std::make_unique<kvdoc::NaturalPerson>(
        wide(person.firstName), wide(person.surname), wide(person.civility), wide(person.alias), wide(person.suffix));
    if (!person.function.empty())
        natural->setPosition(wide(person.function), wide(person.forWhom), wide(person.division));
    return natural;
}
} // namespace

// Holds a reference, so the authentication service must outlive this object.
HolderDocuments::HolderDocuments(kvinterfaces::IAuthenticationService& authentication) : holder(authentication) {}

std::string HolderDocuments::create(const std::string& content, const std::string& subject,
                                    const std::string& reference, const std::string& documentType, bool inviteEditor,
                                    const std::string& preSubmissionUid)
{
    // The creator is the holder's current person 0. The context "Editor:" plus the formatted
    // person is passed both to the Tarnil constructor and to the invitation.
    const kvdoc::RegisteredPerson creator("RegisteredPerson", holder.getCurrentPerson(0));
    const std::u16string context = u"Editor:" + kvdoc::getFormattedPerson(creator, 2);
    kvdoc::RIPEMD160_HashAlgorithm digest;
    kvdoc::AES_Encryption contentCipher;
    const auto selfCipher = holder.getPublicKeyPem();
    const auto groupCipher = holder.getPublicKeyEncryption(0);
    // The content cipher, the holder's own key and the group key all go to the constructor. The
    // preSubmissionUid is passed on unchanged, even when it is empty.
    kvdoc::Tarnil document(content, wide(subject), digest, contentCipher, *selfCipher, *groupCipher, wide(documentType),
                           wide(reference), u"", preSubmissionUid, context);
    if (inviteEditor)
    {
        // The invitation is linked to the digest of Doc%Content, so it can only be taken once the
        // constructor has built the content.
        const std::string link = holderDigestOfChildren(document, { "Doc%Content" });
        std::string cell;
        std::u16string role = wide(editorRole);
        // clone returns an Item pointer. Releasing it into a CompositeItem pointer moves ownership
        // to the signatory handed to inviteSignatory.
        auto signatory =
            std::unique_ptr<kvdoc::CompositeItem>(static_cast<kvdoc::CompositeItem*>(creator.clone().release()));
        document.inviteSignatory(std::move(signatory), link, contentCipher, *selfCipher, cell, role, context, u"");
    }
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string HolderDocuments::addAddressees(const std::string& documentBytes, const World& world,
                                           const std::vector<SeedAddressee>& to)
{
    kvdoc::Tarnil document;
    document.setValueBytes(documentBytes);
    // Unlike create, the context here uses the current user's name rather than the formatted
    // person.
    const std::u16string context = u"Editor:" + holder.getCurrentUser().getName();
    for (const SeedAddressee& entry : to)
    {
        const WorldPerson* person = world.person(entry.person);
        // An unknown person throws before serialize, so the addressees added in earlier iterations
        // are lost with the unserialized document.
        if (person == nullptr)
            throw std::runtime_error("no person '" + entry.person + "' in the world");
        std::unique_ptr<kvdoc::CompositeItem> cell;
        // Only involvements from Contractor through SignerOnly, in enumeration order, get a
        // signing cell. Other addressees get a null cell.
        if (entry.involvement >= kvdoc::Involvement_Contractor && entry.involvement <= kvdoc::Involvement_SignerOnly)
        {
            const std::u16string role = wide(entry.role.empty() ? defaultContractorRole : entry.role);
            // setSigningCell returns the new cell's sequence as text, and stoi turns it into the
            // SigningCell number.
            const std::string sequence = document.setSigningCell(role, context);
            cell = std::make_unique<kvdoc::SigningCell>(std::stoi(sequence), role, signedPartPath, std::string(),
                                                        kvdoc::SigningCell::defaultWeight,
                                                        kvdoc::SigningCell::defaultThreshold);
        }
        // The communication address is the person's banner text, and the last argument records the
        // current user's name.
        auto addressee = std::unique_ptr<kvdoc::CompositeItem>(new kvdoc::Addressee(
            std::make_unique<kvdoc::CommunicationAddress>(wide(person->bannerText())), personItemOf(*person),
            entry.involvement, std::move(cell), u"", holder.getCurrentUser().getName()));
        document.addAddressee(addressee, context);
    }
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

/** Fills a copy of an invitation and has the holder's key sign it: what signing does in both phases. */
static void fillSignature(kvinterfaces::IAuthenticationService& holder, kvdoc::CompositeItem& signature,
                          const std::string& content, const std::string& consent, const std::string& tokenKey)
{
    // The key must be longer than one slot. With exactly 20 bytes, substr(20) would leave an empty
    // consent credential.
    if (tokenKey.size() <= holderDigestLength)
        throw std::runtime_error("the token key is too short");
    kvutils::Banner banner;
    // Code field 12 of the signatory's banner chooses the type: 0 means civil and anything else
    // means functional. seal applies the same rule to the sender.
    banner.assign(requiredComposite(signature, "Signatory").getBinary("Banner"));
    // Any earlier SignatureType is removed first, so the filled copy holds exactly one.
    signature.removeAll("SignatureType");
    signature.addChild(std::make_unique<kvdoc::TextItem>(
        "SignatureType",
        kvdoc::signatureTypeNames[kvutils::codeField12(banner) == 0 ? kvdoc::SignatureType_Civil
                                                                    : kvdoc::SignatureType_Functional]));
    signature.addChild(std::make_unique<kvdoc::DateTimeItem>("DateSigned"));
    signature.addChild(
        std::make_unique<kvdoc::BinaryItem>("Certificate", holder.getUserCertificate(), kvdoc::ByteRepresentation_Raw));
    if (!consent.empty())
        signature.addChild(std::make_unique<kvdoc::TextItem>("Consent", wide(consent)));
    // The bump comes before the own digest, so that digest covers the new version.
    kvdoc::VersionTag::bump(requiredComposite(signature, "VersionTag"));

    // Certificate, SignatureType and Consent are not in this list, so the own digest does not
    // cover them.
    const std::string ownDigest = holderDigestOfChildren(
        signature, { "VersionTag", "DateSigned", "Signatory", "SignedBy", "ExOfficio", "SigningCell", "Protocol" });
    // Without consent this slot stays 20 zero bytes, which keeps the value at five slots either
    // way.
    std::string consentDigest(holderDigestLength, '\0');
    if (!consent.empty())
    {
        // Consent is digested in plain form, then encrypted in place with the part of the token
        // key after its first 20 bytes as credential.
        consentDigest = holderDigestOfChildren(signature, { "Consent" });
        kvdoc::AES_Encryption consentCipher;
        consentCipher.setCredential(tokenKey.substr(holderDigestLength));
        signature.encryptChild(consentCipher, "Consent");
    }
    // Layout: own digest, first 20 bytes of the token key, content digest, consent digest, zero
    // slot. That is 5 × 20 = 100 bytes before encryption.
    const std::string value = ownDigest + tokenKey.substr(0, holderDigestLength) + digestOf(content) + consentDigest +
                              std::string(holderDigestLength, '\0');
    signature.addChild(std::make_unique<kvdoc::BinaryItem>("Value", value, kvdoc::ByteRepresentation_Raw));
    const auto card = holder.getCardEncryption();
    // Value is encrypted with the card last, after every slot is known.
    signature.encryptChild(*card, "Value");
}

/** The holder's token key in a document: its "(Local|Rcp)%Token" deciphered with the holder's key. */
static void tokenKeyIn(kvinterfaces::IAuthenticationService& holder, kvdoc::CompositeItem& document,
                       kvdoc::SecretBytes& tokenKey)
{
    kvdoc::PositionPair found;
    const std::string userId = kvutils::toUtf8(holder.getCurrentUser().getUserId());
    // The selector accepts a Local%Token or an Rcp%Token whose Owner is the current user id. Only
    // the first match is used.
    if (document.selectAll(found, "(Local|Rcp)%Token[Owner==$1]", { userId }) == 0)
        throw std::runtime_error("the document holds no token for " + userId);
    auto* token = dynamic_cast<kvdoc::CompositeItem*>(found.first->second.get());
    const auto card = holder.getCardEncryption();
    // The Key child is deciphered with the card, and the result is written into the caller's
    // SecretBytes.
    tokenKey.bytes() = token->getDecrypted(*card, "Key")->value;
}

std::string HolderDocuments::signLocally(const std::string& documentBytes, const std::string& content,
                                         const std::string& consent)
{
    kvdoc::Tarnil document;
    document.setValueBytes(documentBytes);
    const kvdoc::RegisteredPerson person("RegisteredPerson", holder.getCurrentPerson(0));
    // The invitation is matched by comparing the Signatory's Banner with the holder's banner byte
    // for byte.
    const std::string banner = person.getBinary("Banner");
    kvdoc::CompositeItem* invitation = nullptr;
    // The first unfilled invitation for the holder wins. Any later ones stay unfilled.
    for (kvdoc::CompositeItem* signature : signaturesOf(document))
    {
        if (!isSigned(*signature) && signature->contains("Signatory") &&
            requiredComposite(*signature, "Signatory").getBinary("Banner") == banner)
        {
            invitation = signature;
            break;
        }
    }
    if (invitation == nullptr)
        throw std::runtime_error("the document holds no invitation for the holder");
    // Filling works on a clone, so the original is still in the document when removeSignature
    // reads its marker.
    auto filled =
        std::unique_ptr<kvdoc::CompositeItem>(static_cast<kvdoc::CompositeItem*>(invitation->clone().release()));
    kvdoc::SecretBytes tokenKey;
    tokenKeyIn(holder, document, tokenKey);
    fillSignature(holder, *filled, content, consent, tokenKey.bytes());
    // The cell is read from the filled copy for the journal record below.
    const std::string cell = cellOf(*filled);
    // The old invitation is removed before the filled copy is added, so the copy cannot be caught
    // by the marker match.
    removeSignature(document, *invitation);
    document.addChild(std::move(filled));
    document.addJournalRecord(u"user:" + kvdoc::getFormattedPerson(person, 2), u"has signed in cell " + wide(cell));
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string HolderDocuments::seal(const std::string& documentBytes, const std::string& reference)
{
    kvdoc::Tarnil document;
    document.setValueBytes(documentBytes);
    // Either part means the document has been sealed or registered before, so sealing happens at
    // most once and only before registration.
    if (document.contains("Snd%SenderSeal") || document.contains("Doc%Journal"))
        throw std::runtime_error("the document is sealed or registered already");
    const kvdoc::RegisteredPerson signatory("Signatory", holder.getCurrentPerson(0));
    const std::u16string context = u"Sender:" + kvdoc::getFormattedPerson(signatory, 2);

    // Each pass removes at most one unfilled invitation and then rescans, because the collected
    // pointers come from the children being changed. The loop ends on the first pass that removes
    // nothing.
    for (bool dropped = true; dropped;)
    {
        dropped = false;
        for (kvdoc::CompositeItem* signature : signaturesOf(document))
        {
            if (isSigned(*signature))
                continue;
            const std::u16string party = signature->contains("Signatory")
                                             ? kvdoc::formatPartyText(requiredComposite(*signature, "Signatory"))
                                             : u"???";
            const std::string cell = cellOf(*signature);
            removeSignature(document, *signature);
            document.addJournalRecord(context, u"removed unfilled signature invitation for '" + party + u"' in cell " +
                                                   wide(cell));
            dropped = true;
            break;
        }
    }

    // The service order must exist. Its Reference is replaced by the given one.
    auto& order = requiredComposite(document, "Snd%ServiceOrder");
    order.removeAll("Reference");
    order.addChild(std::make_unique<kvdoc::TextItem>("Reference", wide(reference)));

    // The consent record takes a copy of Snd%Token, which then leaves the document, plus the
    // order's DocType.
    auto consent = std::make_unique<kvdoc::CompositeItem>("Consent");
    consent->addClone(document.findChild("Snd%Token"));
    document.removeAll("Snd%Token");
    consent->addChild(std::make_unique<kvdoc::TextItem>("DocType", order.getText("DocType")));
    // Only filled signatures remain after the loop above. Consentors is added whenever one
    // remains, even if none of them has a Signatory.
    const auto signatures = signaturesOf(document);
    if (!signatures.empty())
    {
        auto consentors = std::make_unique<kvdoc::CompositeItem>("Consentors");
        for (kvdoc::CompositeItem* signature : signatures)
        {
            if (!signature->contains("Signatory"))
                continue;
            auto consentor = std::make_unique<kvdoc::RegisteredPerson>(requiredComposite(*signature, "Signatory"));
            consentor->setTag("Consentor");
            consentors->addChild(std::move(consentor));
        }
        consent->addChild(std::move(consentors));
    }
    if (order.contains("Addressees"))
        consent->addClone(order.findChild("Addressees"));
    // The sender is a clone of the signatory, retagged so it can sit in the consent next to the
    // consentors.
    auto sender = signatory.clone();
    sender->setTag("Sender");
    consent->addChild(std::move(sender));

    kvutils::Banner banner;
    banner.assign(signatory.getBinary("Banner"));
    // The seal carries a new VersionTag, the seal date, the signatory, the type and the Sender
    // phase.
    auto sealItem = std::make_unique<kvdoc::CompositeItem>("Snd%SenderSeal");
    sealItem->addChild(std::make_unique<kvdoc::VersionTag>());
    sealItem->addChild(std::make_unique<kvdoc::DateTimeItem>("DateSealed"));
    sealItem->addClone(signatory);
    sealItem->addChild(std::make_unique<kvdoc::TextItem>(
        "SignatureType",
        kvdoc::signatureTypeNames[kvutils::codeField12(banner) == 0 ? kvdoc::SignatureType_Civil
                                                                    : kvdoc::SignatureType_Functional]));
    sealItem->addChild(std::make_unique<kvdoc::TextItem>("Phase", kvdoc::partyRoleNames[kvdoc::PartyRole_Sender]));
    sealItem->addChild(
        std::make_unique<kvdoc::BinaryItem>("Certificate", holder.getUserCertificate(), kvdoc::ByteRepresentation_Raw));

    // The seal's digest list omits SignatureType, Phase and Certificate.
    const std::string sealDigest =
        holderDigestOfChildren(*sealItem, { "VersionTag", "DateSealed", "Signatory", "SignedBy", "Protocol" });
    // The content and service-order digests are taken after Reference has been replaced and
    // Snd%Token removed, so they cover the sealed state.
    const std::string contentDigest = holderDigestOfChildren(document, { "Doc%Content" });
    const std::string orderDigest = holderDigestOfChildren(document, { "Snd%ServiceOrder" });
    kvdoc::RIPEMD160_HashAlgorithm consentHash;
    consentHash.hashInit();
    // The consent digest covers the plain consent record, before it is encrypted below.
    consent->hashValue(consentHash);
    const std::string consentDigest = finish(consentHash);

    sealItem->addChild(std::move(consent));
    kvdoc::AES_Encryption consentCipher;
    // A fresh AES cipher encrypts Consent. Its credential is read back afterwards and stored as
    // ConsentKey, encrypted with the group key.
    sealItem->encryptChild(consentCipher, "Consent");
    kvdoc::SecretBytes consentKey;
    consentKey.bytes() = contentDigest;
    consentCipher.getCredential(consentKey.bytes());
    const kvdoc::BinaryItem plainConsentKey("ConsentKey", consentKey.bytes(), kvdoc::ByteRepresentation_Raw);
    const auto groupCipher = holder.getPublicKeyEncryption(0);
    sealItem->addChild(std::make_unique<kvdoc::EncryptedItem>(plainConsentKey, *groupCipher));
    // Layout: seal, content, order and consent digests, then a zero slot, for 100 bytes before the
    // card encryption.
    const std::string value =
        sealDigest + contentDigest + orderDigest + consentDigest + std::string(holderDigestLength, '\0');
    sealItem->addChild(std::make_unique<kvdoc::BinaryItem>("Value", value, kvdoc::ByteRepresentation_Raw));
    const auto card = holder.getCardEncryption();
    sealItem->encryptChild(*card, "Value");

    document.addChild(std::move(sealItem));
    document.addJournalRecord(context, u"sealed document for sending");
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string HolderDocuments::transmissionBody(const std::string& sealedDocument)
{
    kvdoc::Tarnil document;
    document.setValueBytes(sealedDocument);
    // The Local% parts are journal, notes and tokens. Removing them leaves Snd% and Doc% parts for
    // sending.
    for (const char* local : { "Local%Journal", "Local%Note", "Local%Token" })
        document.removeAll(local);
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string HolderDocuments::preSubmissionUid(const std::string& documentBytes)
{
    kvdoc::Tarnil document;
    document.setValueBytes(documentBytes);
    // Throws through requiredComposite if there is no service order. The text is returned as
    // UTF-8.
    return kvutils::toUtf8(requiredComposite(document, "Snd%ServiceOrder").getText("PreSubmissionUID"));
}

std::string HolderDocuments::mergeRegistration(const std::string& sealedDocument, const std::string& reply,
                                               const std::string& path)
{
    kvdoc::Tarnil registration;
    registration.setValueBytes(reply);
    // The reply is checked before the document is touched, so a reply missing either part changes
    // nothing.
    if (!registration.contains("Doc%Journal") || !registration.contains("Doc%RegisteredDeliveryNotice"))
        throw std::runtime_error("the registration reply lacks the journal or the notice");
    kvdoc::Tarnil document;
    document.setValueBytes(sealedDocument);
    for (const char* part : { "Doc%Journal", "Doc%RegisteredDeliveryNotice" })
    {
        // Each part in the document is replaced by the reply's copy, so the document ends with one
        // journal and one notice.
        document.removeAll(part);
        document.addClone(registration.findChild(part));
    }
    // The journal record names the current user and the transmission path.
    document.addJournalRecord(holder.getCurrentUser().getName(), u"successfully transmitted to " + wide(path));
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

std::string HolderDocuments::openRegisteredCopy(const std::string& copy, const std::string& tokenReply)
{
    kvdoc::Tarnil document;
    document.setValueBytes(copy);
    // The token reply's items become children, so that tokenKeyIn finds a token owned by the
    // holder among them.
    for (auto& item : readItemSequence(tokenReply))
        document.addChild(std::move(item));
    kvdoc::SecretBytes tokenKey;
    tokenKeyIn(holder, document, tokenKey);
    kvdoc::AES_Encryption contentCipher;
    // The part of the token key after its first 20 bytes is the content credential. A key of 20
    // bytes or fewer, or a credential setCredential does not accept with 1, stops here.
    if (tokenKey.bytes().size() <= holderDigestLength ||
        contentCipher.setCredential(tokenKey.bytes().substr(holderDigestLength)) != 1)
        throw std::runtime_error("the token key cannot open the content");
    auto& mainPart = requiredComposite(requiredComposite(document, "Doc%Content"), "MainPart");
    // Returns the decrypted Body of Doc%Content/MainPart.
    return mainPart.getDecrypted(contentCipher, "Body")->value;
}

std::string HolderDocuments::signRemotely(const std::string& copy, const std::string& tokenReply,
                                          const std::string& consent)
{
    // openRegisteredCopy parses its own Tarnil. This function parses the copy again and adds the
    // token items again to find the key and the invitation.
    const std::string content = openRegisteredCopy(copy, tokenReply);
    kvdoc::Tarnil document;
    document.setValueBytes(copy);
    for (auto& item : readItemSequence(tokenReply))
        document.addChild(std::move(item));
    kvdoc::SecretBytes tokenKey;
    tokenKeyIn(holder, document, tokenKey);
    // The holder's banner comes straight from current person 0, without building a
    // RegisteredPerson.
    const std::string banner = holder.getCurrentPerson(0).getBanner();
    for (kvdoc::CompositeItem* signature : signaturesOf(document))
    {
        if (!isSigned(*signature) && signature->contains("Signatory") &&
            requiredComposite(*signature, "Signatory").getBinary("Banner") == banner)
        {
            auto filled =
                std::unique_ptr<kvdoc::CompositeItem>(static_cast<kvdoc::CompositeItem*>(signature->clone().release()));
            fillSignature(holder, *filled, content, consent, tokenKey.bytes());
            // Only the filled signature is returned, as one item's bytes. The copy itself is
            // neither changed nor returned.
            return itemBytes(*filled);
        }
    }
    throw std::runtime_error("the token reply holds no invitation for the holder");
}
} // namespace kvportal
