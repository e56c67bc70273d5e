// The signing cells, invitations and addressees of a document.
#include "model/document/Tarnil.h"

#include "model/base/Banner.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Signature.h"
#include "model/document/SigningCell.h"
#include "model/document/Token.h"
#include "model/document/TokenKey.h"
#include "model/document/VersionTag.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"
#include "model/persons/PartyText.h"
#include "security/crypto/EncryptionAlgorithm.h"

#include <climits>
#include <set>

namespace kvdoc
{
namespace
{
const char* const notAllowedFormat = "requested operation '%s' is not allowed on the current document state: [%s]";
const char* const cellRefusedFormat =
    "requested signing cell [%s] with role [%s] cannot be used in operation '%s' due to: [%s]";
const char* const noSingleFormat = "no single element found that matches the path [%s], searching from element [%s]";
const char* const otherKindFormat = "internal error: item type [%s] expected within Composite Item '%s' at path '%s'";

/** Every child of parent with the tag, in child order. */
template <class Visit> void forEachChild(const CompositeItem& parent, const std::string& tag, Visit visit)
{
    const auto range = parent.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
        visit(*child->second);
}

/** True when some item at parent/steps[0]/steps[1]/... has the value bytes text. */
bool anyValueAt(const CompositeItem& parent, const std::vector<std::string>& steps, std::size_t step,
                const std::string& text)
{
    bool found = false;
    forEachChild(parent, steps[step],
                 [&](Item& child)
                 {
                     if (found)
                         return;
                     if (step + 1 == steps.size())
                         found = child.getValueBytes(nullptr) == text;
                     else if (auto* composite = dynamic_cast<CompositeItem*>(&child))
                         found = anyValueAt(*composite, steps, step + 1, text);
                 });
    return found;
}

/** The cell's single child of Kind at childTag, failing as a path query for one item does. */
template <class Kind> Kind& cellChild(CompositeItem& cell, const char* childTag)
{
    if (!cell.contains(childTag))
        throw keInvalidPath(222, noSingleFormat, childTag, cell.getTag().c_str());
    auto* typed = dynamic_cast<Kind*>(&cell.findChild(childTag));
    if (typed == nullptr)
        throw keSystemError(213, otherKindFormat, typeid(Kind).name(), cell.getTag().c_str(), childTag);
    return *typed;
}

std::vector<CompositeItem*> cellsOf(const CompositeItem* index)
{
    std::vector<CompositeItem*> cells;
    if (index == nullptr)
        return cells;
    forEachChild(*index, "SigningCell",
                 [&](Item& item)
                 {
                     auto* cell = dynamic_cast<CompositeItem*>(&item);
                     if (cell == nullptr)
                         throw keSystemError(213, otherKindFormat, typeid(CompositeItem).name(),
                                             index->getTag().c_str(), "SigningCell");
                     cells.push_back(cell);
                 });
    return cells;
}

std::unique_ptr<SigningCell> newCell(int number, const std::u16string& role)
{
    return std::make_unique<SigningCell>(number, role, SigningCell::signedPartPath, std::string(),
                                         SigningCell::defaultWeight, SigningCell::defaultThreshold);
}

std::u16string wide(const std::string& ascii)
{
    return kvutils::fromUtf8(ascii);
}
} // namespace

CompositeItem* Tarnil::signaturesIndex() const
{
    return contains("Doc%SignaturesIndex") ? &getChildAs<CompositeItem>("Doc%SignaturesIndex") : nullptr;
}

bool Tarnil::isCellReferenced(const std::string& number, bool includeAddressees) const
{
    // Compared in code: the number never becomes part of a path.
    if (anyValueAt(*this, { "Doc%Signature", "SigningCell", "Sequence" }, 0, number))
        return true;
    return includeAddressees &&
           anyValueAt(*this, { "Snd%ServiceOrder", "Addressees", "Addressee", "SigningCell", "Sequence" }, 0, number);
}

std::string Tarnil::setSigningCell(const std::u16string& role, const std::u16string& context)
{
    const bool definitive = isDefinitive();
    CompositeItem* index = signaturesIndex();
    const std::vector<CompositeItem*> cells = cellsOf(index);

    if (cells.empty())
    {
        if (definitive)
            throw keInvalidOperation(5, notAllowedFormat, "create a signature index", "Definitive");
        if (index == nullptr)
        {
            auto newIndex = std::make_unique<CompositeItem>("Doc%SignaturesIndex");
            newIndex->addChild(std::make_unique<VersionTag>());
            newIndex->addChild(newCell(1, role));
            addChild(std::move(newIndex));
        }
        else
        {
            // An index without cells gets its first cell rather than a second index.
            VersionTag::bump(index->getChildAs<CompositeItem>("VersionTag"));
            index->addChild(newCell(1, role));
        }
        addJournalRecord(context, u"Signature cell created for " + role);
        return "1";
    }

    CompositeItem* freeCell = nullptr;
    std::string freeCellNumber;
    std::int32_t highestNumber = 0;
    for (CompositeItem* cell : cells)
    {
        const std::int32_t sequence = cellChild<IntegerItem>(*cell, "Sequence").value;
        if (sequence > highestNumber)
            highestNumber = sequence;
        const std::string number = kvutils::toString(sequence);
        if (isCellReferenced(number, true))
            continue;
        if (cellChild<TextItem>(*cell, "Role").value == role)
            return number;
        if (freeCell == nullptr)
        {
            freeCell = cell;
            freeCellNumber = number;
        }
    }

    if (definitive)
        throw keInvalidOperation(5, notAllowedFormat, "create or change a signing cell", "Definitive");
    VersionTag::bump(index->getChildAs<CompositeItem>("VersionTag"));

    if (freeCell != nullptr)
    {
        cellChild<TextItem>(*freeCell, "Role").value = role;
        addJournalRecord(context, u"free signing cell " + wide(freeCellNumber) + u" updated with role " + role);
        return freeCellNumber;
    }

    // One past the highest number, so a document with a gap in its numbering
    // never gets two cells with one number.
    if (highestNumber == INT_MAX)
        throw keInvalidOperation(4, cellRefusedFormat, kvutils::toString(highestNumber).c_str(),
                                 kvutils::toUtf8(role).c_str(), "setSigningCell",
                                 "no further signing cell number is available");
    const std::int32_t newNumber = highestNumber + 1;
    const std::string number = kvutils::toString(newNumber);
    index->addChild(newCell(newNumber, role));
    addJournalRecord(context, u"new signing cell " + wide(number) + u" added with role " + role);
    return number;
}

int Tarnil::inviteSignatory(std::unique_ptr<CompositeItem> signatory, const std::string& digest,
                            kvinterfaces::EncryptionAlgorithm& contentCipher,
                            kvinterfaces::EncryptionAlgorithm& inviteeCipher, std::string& cellReference,
                            std::u16string& role, const std::u16string& context, const std::u16string& tokenText)
{
    if (!role.empty())
    {
        const std::string cell = setSigningCell(role, context);
        if (!cellReference.empty() && cellReference != cell)
            throw keInvalidOperation(4, cellRefusedFormat, cellReference.c_str(), kvutils::toUtf8(role).c_str(),
                                     "inviteSignatory",
                                     "the requested cell reference and next free cell reference with supplied role "
                                     "do not match");
        cellReference = cell;
    }
    else
    {
        if (cellReference.empty())
        {
            cellReference = setSigningCell(role, context);
        }
        else
        {
            if (!kvutils::matchesWhole(cellReference, "\\d+"))
                throw keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'",
                                         "InviteSignatory", cellReference.c_str(),
                                         "only a simple linear signing cell sequence \"1\" \"2\" \"3\" etc. is "
                                         "supported in this version");
            if (isCellReferenced(cellReference, false))
                throw keInvalidOperation(4, cellRefusedFormat, cellReference.c_str(), "", "inviteSignatory",
                                         "the referenced signing cell is not free");
        }

        // The role of the cell, found by comparing each cell's number in code.
        const TextItem* cellRole = nullptr;
        forEachChild(*this, "Doc%SignaturesIndex",
                     [&](Item& indexItem)
                     {
                         auto* index = dynamic_cast<CompositeItem*>(&indexItem);
                         if (cellRole != nullptr || index == nullptr)
                             return;
                         forEachChild(*index, "SigningCell",
                                      [&](Item& cellItem)
                                      {
                                          auto* cell = dynamic_cast<CompositeItem*>(&cellItem);
                                          if (cellRole != nullptr || cell == nullptr || !cell->contains("Sequence") ||
                                              cell->findChild("Sequence").getValueBytes(nullptr) != cellReference ||
                                              !cell->contains("Role"))
                                              return;
                                          cellRole = dynamic_cast<const TextItem*>(&cell->findChild("Role"));
                                          if (cellRole == nullptr)
                                              throw keSystemError(213, otherKindFormat, typeid(TextItem).name(),
                                                                  tag.c_str(), "Doc%SignaturesIndex/SigningCell/Role");
                                      });
                     });
        if (cellRole == nullptr)
        {
            const std::string path = "Doc%SignaturesIndex/SigningCell[Sequence==" + cellReference + "]/Role";
            throw keInvalidPath(222, noSingleFormat, path.c_str(), tag.c_str());
        }
        role = cellRole->value;
    }

    auto signature = std::make_unique<Signature>(count("Doc%Signature") + 1, std::move(signatory), role, cellReference);
    const std::u16string invitee = getFormattedPerson(signature->getChildAs<CompositeItem>("Signatory"), 2);
    addChild(std::move(signature));

    // A person invited again keeps one token. Owners are compared in code,
    // both normalised; the value found goes to the query only as a bound value.
    const std::u16string inviteeOwner = kvutils::normalizeUserId(inviteeCipher.getOwnerUID());
    std::set<std::string> earlierOwners;
    forEachChild(*this, "Local%Token",
                 [&](Item& token)
                 {
                     if (auto* composite = dynamic_cast<CompositeItem*>(&token))
                     {
                         const std::u16string owner = composite->getText("Owner");
                         if (composite->contains("Owner") && kvutils::normalizeUserId(owner) == inviteeOwner)
                             earlierOwners.insert(composite->findChild("Owner").getValueBytes(nullptr));
                     }
                 });
    for (const std::string& owner : earlierOwners)
        removeAll("Local%Token[Owner==$1]", { owner });

    const TokenKey tokenKey(digest, contentCipher);
    addChild(std::make_unique<Token>("Local%Token", tokenText, context, inviteeCipher.getOwnerUID(),
                                     tokenKey.encryptFor(inviteeCipher), count("Local%Token") + 1));

    addJournalRecord(context, u"has invited to sign " + invitee);
    return 1;
}

bool Tarnil::addAddressee(std::unique_ptr<CompositeItem>& addressee, const std::u16string& context)
{
    if (!addressee)
        return false;
    if (!contains("Snd%ServiceOrder"))
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence",
                                  "Snd%ServiceOrder", "document", 1u);
    auto& serviceOrder = getChildAs<CompositeItem>("Snd%ServiceOrder");
    if (!serviceOrder.contains("Addressees"))
        serviceOrder.addChild(std::make_unique<CompositeItem>("Addressees"));
    auto& addressees = serviceOrder.getChildAs<CompositeItem>("Addressees");

    const std::u16string address = getFormattedParty(*addressee, 1);
    bool known = false;
    forEachChild(addressees, "Addressee",
                 [&](Item& existing)
                 {
                     auto* composite = dynamic_cast<CompositeItem*>(&existing);
                     if (!known && composite != nullptr)
                         known = getFormattedParty(*composite, 1) == address;
                 });
    if (known)
        return false;

    const std::u16string party = getFormattedParty(*addressee, 2);
    addressees.addChild(std::move(addressee));
    addJournalRecord(context, u"Added addressee " + party);
    VersionTag::bump(serviceOrder.getChildAs<CompositeItem>("VersionTag"));
    return true;
}
} // namespace kvdoc
