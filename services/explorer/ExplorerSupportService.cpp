/*
 * Edits and sends Tarnil documents for the explorer. addAddressee and removeAddressee parse the
 * document bytes into a tree and add or drop Addressee items under the service order. They journal
 * what changed and serialize the tree again. transmitDocument first checks for the sender's seal
 * and service order. It then strips the local parts and sends the body to a path built from the
 * current person's banner and the pre-submission id. Finally it applies the portal's reply to a
 * fresh parse of the original document. getDirectory reads the community directory into entries,
 * and writeWorkCommand builds a KXC item from a WorkCommand.
 */
#include "services/explorer/ExplorerSupportService.h"

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/SigningCell.h"
#include "model/document/Tarnil.h"
#include "model/items/DocumentSchema.h"
#include "model/items/TextItem.h"
#include "model/persons/Addressee.h"
#include "model/persons/CommunicationAddress.h"
#include "model/persons/DirectoryEntryItem.h"
#include "model/persons/MoralPerson.h"
#include "model/persons/NaturalPerson.h"
#include "model/persons/PartyText.h"
#include "services/comms/PathSegment.h"
#include "services/comms/QuotedText.h"
#include "services/comms/RequestFailure.h"
#include "services/explorer/DirectoryEntryReader.h"
#include "services/explorer/TransmissionReply.h"
#include "services/values/MoralPerson.h"
#include "services/values/NaturalPerson.h"

#include <exception>
#include <stdexcept>

namespace kvservice
{
namespace
{
// Eight groups of four hexadecimal digits joined by ':', which is 32 digits for the 16 banner
// bytes.
const char* const bannerTextPattern = "[0-9A-Fa-f]{4}(?::[0-9A-Fa-f]{4}){7}";
// One to 128 letters, digits or the characters '.', '_', '~' and '-'.
const char* const preSubmissionIdPattern = "[A-Za-z0-9._~-]{1,128}";
const char* const mainPartPath = "/Doc%Content/MainPart";

bool needsSigningCell(int involvement)
{
    // Only these three involvements get a signing cell; every other addressee is built with a null
    // cell.
    return involvement == kvdoc::Involvement_Contractor || involvement == kvdoc::Involvement_SeparateContractor ||
           involvement == kvdoc::Involvement_SignerOnly;
}

/** The person item of an addressee, or null for a person that is neither natural nor moral. */
std::unique_ptr<kvdoc::QualifiedPerson> makePersonItem(const kvinterfaces::QualifiedPerson* person)
{
    if (person == nullptr)
        return nullptr;
    if (person->isNatural())
    {
        // The static_cast rests on isNatural; a person that reports neither kind falls through to
        // null and is skipped by addAddressee.
        const auto& natural = static_cast<const kvinterfaces::NaturalPerson&>(*person);
        auto item =
            std::make_unique<kvdoc::NaturalPerson>(natural.getFirstName(), natural.getSurname(), natural.getCivility(),
                                                   natural.getAlias(), natural.getSuffix());
        // A position is set only when a function is given; functionFor and division alone are not
        // written.
        if (!natural.getFunction().empty())
            item->setPosition(natural.getFunction(), natural.getFunctionFor(), natural.getDivision());
        return item;
    }
    if (person->isMoral())
    {
        const auto& moral = static_cast<const kvinterfaces::MoralPerson&>(*person);
        auto item = std::make_unique<kvdoc::MoralPerson>(moral.getName(), moral.getJudicialForm());
        if (!moral.getFunction().empty())
            item->setPosition(moral.getFunction(), moral.getFunctionFor());
        return item;
    }
    return nullptr;
}

/**
    The signing cell of an addressee who signs: the one named by the
    person's sequence, or a new one for its role; keInvalidOperation 3 when
    the document has no such cell.
*/
std::unique_ptr<kvdoc::CompositeItem> makeAddresseeCell(kvdoc::Tarnil& document,
                                                        const kvinterfaces::AddressedPerson& person,
                                                        const kvdoc::QualifiedPerson& personItem,
                                                        const std::u16string& editorContext)
{
    // A sequence the person already names is used as it stands; otherwise setSigningCell creates a
    // cell for the role and returns its sequence.
    std::string sequence = person.getCellSequence();
    if (sequence.empty())
        sequence = document.setSigningCell(person.getRole(), editorContext);

    kvdoc::PositionPair found;
    // $1 is bound to the sequence; no matching cell throws code 3 naming the person's formatted
    // name and involvement.
    if (document.selectAll(found, "/Doc%SignaturesIndex/SigningCell[Sequence==$1]", { sequence }) == 0)
    {
        throw kvdoc::keInvalidOperation(
            3, "signing Cell data must be supplied for the addressee [%s] added to the kavro document as [%s]",
            kvutils::toUtf8(personItem.getFormatted(2)).c_str(),
            kvutils::toUtf8(kvdoc::involvementText(person.getInvolvement())).c_str());
    }
    std::u16string role = person.getRole();
    // An empty role is taken from the Role text of the cell that was found.
    if (role.empty())
    {
        const kvdoc::CompositeItem* cell = kvdoc::matchAsComposite(found.first);
        if (cell != nullptr)
            role = cell->getText("Role");
    }
    // std::stoi throws std::invalid_argument or std::out_of_range for a sequence that is not a
    // number within int range.
    return std::make_unique<kvdoc::SigningCell>(std::stoi(sequence), role, mainPartPath, std::string(),
                                                kvdoc::SigningCell::defaultWeight,
                                                kvdoc::SigningCell::defaultThreshold);
}

std::string serialized(const kvdoc::Tarnil& document)
{
    std::string bytes;
    document.serialize(bytes);
    return bytes;
}

/** The address of an addressee item at level 1; false for a child that has none to compare. */
bool addressOf(const kvdoc::Item& child, std::u16string& address)
{
    const auto* addressee = dynamic_cast<const kvdoc::CompositeItem*>(&child);
    // Children that are not Addressee composites with a CommunicationAddress return false, so
    // removeAddressee keeps them and never compares them.
    if (addressee == nullptr || child.getTag() != "Addressee" || !addressee->contains("CommunicationAddress"))
        return false;
    const auto* communication =
        dynamic_cast<const kvdoc::CompositeItem*>(&addressee->findChild("CommunicationAddress"));
    if (communication == nullptr)
        return false;
    address = kvdoc::getFormattedAddress(*communication, 1);
    return true;
}

/** Where the holder of the banner sends the document with the pre-submission id; 506 unless both are plain. */
std::string transmissionPath(const std::string& bannerText, const std::string& preSubmissionId)
{
    return "/account/uid/" + kvcomm::PathSegment::encode(bannerText, bannerTextPattern) + "/tarnil/psid/" +
           kvcomm::PathSegment::encode(preSubmissionId, preSubmissionIdPattern);
}

} // namespace

ExplorerSupportService::ExplorerSupportService(std::shared_ptr<kvinterfaces::IAuthenticationService> authentication,
                                               std::shared_ptr<kvcomm::CommsManager> comms)
    : authenticationService(std::move(authentication)), commsManager(std::move(comms))
{
}

ExplorerSupportService::~ExplorerSupportService() = default;

void ExplorerSupportService::reservedOperation()
{
    throw std::logic_error("not implemented");
}

std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>> ExplorerSupportService::getDirectory()
{
    DirectoryEntryReader::Entries entries;
    try
    {
        // A failure of the request and a text that cannot be read whole both land in the catch,
        // and entries stays empty because read appends only on success.
        const std::string text = kvcomm::CommsManager::requestOrThrow("/community/*/directory", commsManager, "");
        DirectoryEntryReader::read(text, entries);
    }
    catch (const std::exception&)
    {
        // A directory that could not be read whole gives nobody, as an unreachable portal does.
    }
    return entries;
}

std::string ExplorerSupportService::addAddressee(const std::string& document,
                                                 const std::vector<kvinterfaces::AddressedPerson>& persons,
                                                 const std::u16string& tokenOwner)
{
    const kvinterfaces::KavroUser user = authenticationService->getCurrentUser();
    // An empty list returns the input bytes untouched, without parsing or adding a journal record.
    if (persons.empty())
        return document;

    kvdoc::Tarnil tree;
    tree.setValueBytes(document);
    // The same editor context marks both the signing cells created here and the addressees added.
    const std::u16string editorContext = u"Editor:" + user.getName();
    for (const kvinterfaces::AddressedPerson& person : persons)
    {
        std::unique_ptr<kvdoc::QualifiedPerson> personItem = makePersonItem(person.getPerson().get());
        // A person that is neither natural nor moral is skipped without a journal record or error.
        if (!personItem)
            continue;
        std::unique_ptr<kvdoc::CompositeItem> cell;
        if (needsSigningCell(person.getInvolvement()))
            cell = makeAddresseeCell(tree, person, *personItem, editorContext);

        auto address = std::make_unique<kvdoc::CommunicationAddress>(person.getBannerText());
        std::unique_ptr<kvdoc::CompositeItem> addressee =
            std::make_unique<kvdoc::Addressee>(std::move(address), std::move(personItem), person.getInvolvement(),
                                               std::move(cell), tokenOwner, user.getName());
        tree.addAddressee(addressee, editorContext);
    }
    return serialized(tree);
}

std::string ExplorerSupportService::removeAddressee(const std::string& document,
                                                    const std::vector<std::u16string>& addresses)
{
    if (addresses.empty())
        return document;

    kvdoc::Tarnil tree;
    tree.setValueBytes(document);
    kvdoc::PositionPair found;
    // A document without an Addressees block is returned as given; the "No addressee removed"
    // record below is written only when that block exists.
    if (tree.selectAll(found, "/Snd%ServiceOrder/Addressees") == 0)
        return document;
    kvdoc::CompositeItem* addressees = kvdoc::matchAsComposite(found.first);
    if (addressees == nullptr)
        return document;

    bool removedAny = false;
    if (addressees->contains("Addressee"))
    {
        // Each requested address removes at most one addressee, the first match, so the requests
        // ["a", "a"] remove two addressees whose address is "a".
        for (const std::u16string& requested : addresses)
        {
            // Children cannot be taken out one by one: keep clones of all but the first match and put them back.
            std::vector<std::unique_ptr<kvdoc::Item>> kept;
            bool removed = false;
            for (const auto& child : addressees->getChildren())
            {
                std::u16string address;
                if (!removed && addressOf(*child.second, address) && address == requested)
                {
                    removed = true;
                    continue;
                }
                // Clones keep every other child, including children without an address, in their
                // original order.
                kept.push_back(child.second->clone());
            }
            // An address with no match leaves the children untouched and writes no record of its
            // own.
            if (!removed)
                continue;
            // The pattern ".*" removes every child, and the clones are then put back in order
            // without the removed one.
            addressees->removeAll(".*");
            for (auto& child : kept)
                addressees->addChild(std::move(child));
            tree.addJournalRecord(u"CTX", u"removed addressee: " + requested);
            removedAny = true;
        }
    }
    if (!removedAny)
        tree.addJournalRecord(u"CTX", u"No addressee removed");
    return serialized(tree);
}

std::string ExplorerSupportService::transmitDocument(const std::string& document)
{
    std::string body;
    std::string preSubmissionId;
    {
        // The scope drops this tree once the body is serialized; it is used only for the checks
        // and for the copy that is sent.
        kvdoc::Tarnil tree;
        tree.setValueBytes(document);
        if (!tree.contains("Snd%SenderSeal"))
            throw kvdoc::keInvalidOperation(11, "the document cannot be transmitted before being sealed by a sender");
        if (!tree.contains("Snd%ServiceOrder"))
            throw kvdoc::keInvalidOperation(
                12, "the document cannot be transmitted without a service order from the sender");
        preSubmissionId =
            kvutils::toUtf8(tree.getChildAs<kvdoc::CompositeItem>("Snd%ServiceOrder").getText("PreSubmissionUID"));
        // Only the copy that is sent loses the local journal, notes and tokens; the registered
        // tree below parses the original document again and keeps them.
        tree.removeAll("Local%Journal");
        tree.removeAll("Local%Note");
        tree.removeAll("Local%Token");
        tree.serialize(body);
    }

    kvutils::Banner banner;
    banner.assign(authenticationService->getCurrentPerson().getBanner());
    const std::string bannerText = kvutils::formatBanner(banner);
    const std::string path = transmissionPath(bannerText, preSubmissionId);
    // Failures of the request itself propagate unchanged; only errors from reading the reply are
    // turned into a RequestFailure below.
    const std::string reply = kvcomm::CommsManager::requestOrThrow(path, commsManager, body);

    kvdoc::Tarnil registered;
    registered.setValueBytes(document);
    try
    {
        applyTransmissionReply(registered, reply, path);
    }
    catch (const kvdoc::keCommunicationError& badReply)
    {
        // The portal had the whole document and answered: what it did with it is not known from this reply.
        throw kvcomm::RequestFailure::ofReply(badReply);
    }
    // The journal names the path as people read it; both segments passed their checks, so it is the same place.
    const std::string readablePath = "/account/uid/" + bannerText + "/tarnil/psid/" + preSubmissionId;
    registered.addJournalRecord(authenticationService->getCurrentUser().getName(),
                                u"successfully transmitted to " + kvutils::wstring_convert().from_bytes(readablePath));
    return serialized(registered);
}

std::string ExplorerSupportService::writeWorkCommand(const WorkCommand& command)
{
    kvdoc::CompositeItem workCommand("KXC");
    workCommand.addChild(std::make_unique<kvdoc::TextItem>("Verb", kvdoc::documentActionText(command.verb)));
    workCommand.addChild(std::make_unique<kvdoc::TextItem>("WorkMode", kvdoc::workModeText(command.workMode)));
    workCommand.addChild(std::make_unique<kvdoc::TextItem>("SourcePath", command.sourcePath));
    // An empty target path falls back to the source path.
    workCommand.addChild(std::make_unique<kvdoc::TextItem>(
        "TargetPath", command.targetPath.empty() ? command.sourcePath : command.targetPath));
    workCommand.addChild(std::make_unique<kvdoc::TextItem>("Notes", command.notes));

    auto files = std::make_unique<kvdoc::CompositeItem>("Files");
    for (const auto& fileId : command.fileIds)
    {
        // Null file ids and null directory entries are skipped.
        if (fileId)
            files->addChild(std::make_unique<kvdoc::TextItem>("FileId", *fileId));
    }
    // "Files" must hold at least one id; a command without ids goes without it and reads back the same.
    if (files->contains("FileId"))
        workCommand.addChild(std::move(files));

    auto entries = std::make_unique<kvdoc::CompositeItem>("DirectoryEntries");
    for (const auto& entry : command.directoryEntries)
    {
        if (entry)
            entries->addChild(std::make_unique<kvdoc::DirectoryEntryItem>(*entry));
    }
    // DirectoryEntries is always added, even when it is empty, unlike Files.
    workCommand.addChild(std::move(entries));
    workCommand.addChild(std::make_unique<kvdoc::TextItem>("Culture", command.culture));
    // The bytes are written against the process document schema.
    return workCommand.getValueBytes(kvdoc::processDocumentSchema());
}
} // namespace kvservice
