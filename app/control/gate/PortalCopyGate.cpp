#include "app/control/gate/PortalCopyGate.h"

#include "app/control/gate/SealedBy.h"
#include "app/control/gate/SealedNotice.h"
#include "model/base/Utf8Codec.h"
#include "model/items/CompositeItem.h"
#include "model/persons/PartyText.h"
#include "services/parser/ItemValues.h"
#include "services/parser/SignedState.h"
#include "services/parser/UserIdentity.h"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Refusal = PortalCopyGate::Refusal;
using Kind = kvservice::SignerVerdict::Kind;

bool isToken(const kvdoc::Item& item)
{
    return item.getTag() == "Local%Token" || item.getTag() == "Rcp%Token";
}

/**
    The item's bytes with every marker plain but the encrypted ones: signing marks what it digests and a merge
    writes what it takes plain, so the markers tell nothing of whether two items are the same.
*/
std::string plainBytes(const kvdoc::Item& item)
{
    return kvdoc::serializeItem(*item.clone(), nullptr);
}

/** The top-level items with the tag, in document order. */
std::vector<const kvdoc::Item*> itemsTagged(const kvdoc::CompositeItem& document, const std::string& tag)
{
    std::vector<const kvdoc::Item*> found;
    const auto range = document.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
        if (child->second != nullptr)
            found.push_back(child->second.get());
    return found;
}

/** The plain bytes of each top-level item that the test picks, in document order. */
template <class Pick> std::vector<std::string> itemBytes(const kvdoc::CompositeItem& document, Pick pick)
{
    std::vector<std::string> found;
    for (const auto& child : document.getChildren())
    {
        if (child.second != nullptr && pick(*child.second))
            found.push_back(plainBytes(*child.second));
    }
    return found;
}

/** How often each plain form occurs. */
std::map<std::string, int> counted(const std::vector<std::string>& forms)
{
    std::map<std::string, int> counts;
    for (const auto& form : forms)
        ++counts[form];
    return counts;
}

/** The first such top-level item in plain bytes; empty when there is none. */
std::string firstBytes(const kvdoc::CompositeItem& document, const std::string& tag)
{
    const auto items = itemsTagged(document, tag);
    return items.empty() ? std::string() : plainBytes(*items.front());
}

const kvdoc::CompositeItem* asComposite(const kvdoc::Item& item)
{
    return dynamic_cast<const kvdoc::CompositeItem*>(&item);
}

/** The first child with the tag when it is there and not encrypted; null otherwise. */
const kvdoc::Item* gatePlainChild(const kvdoc::CompositeItem& parent, const std::string& tag)
{
    if (!parent.contains(tag))
        return nullptr;
    const kvdoc::Item& child = parent.findChild(tag);
    return child.marker == kvdoc::ItemMarker_Encrypted ? nullptr : &child;
}

const kvdoc::CompositeItem* gatePlainComposite(const kvdoc::Item* item)
{
    return item != nullptr && item->marker != kvdoc::ItemMarker_Encrypted ? item->asComposite() : nullptr;
}

/**
    A "SigningCell" as every rule names it: its sequence (its value bytes, whatever kind of item carries it) and its
    role. Nothing when it cannot be read: not a plain composite, or its sequence or role missing or encrypted.
*/
std::optional<std::string> gateCellName(const kvdoc::Item& cell)
{
    const auto* composite = gatePlainComposite(&cell);
    if (composite == nullptr)
        return std::nullopt;
    const kvdoc::Item* sequence = gatePlainChild(*composite, "Sequence");
    if (sequence == nullptr || gatePlainChild(*composite, "Role") == nullptr)
        return std::nullopt;
    return sequence->getValueBytes(nullptr) + "#" + kvutils::toUtf8(composite->getText("Role"));
}

/** What every rule reads of a row. */
struct GateRow
{
    /** Whose row it is, as the document names them. */
    std::u16string party;
    /** Its cell (gateCellName). */
    std::string cell;
    /** Its version tag's sequence, by which the merge tells two rows apart; empty without one. */
    std::string sequence;
    bool signedRow = false;
};

/**
    The row as every rule reads it; nothing when a part a rule reads cannot be: the row, its "Signatory", its
    "SigningCell" or its "VersionTag" not a plain composite, or the cell's, the tag's sequence or the date of
    signing encrypted.
*/
std::optional<GateRow> gateRowOf(const kvdoc::Item& signature)
{
    const auto* row = gatePlainComposite(&signature);
    if (row == nullptr)
        return std::nullopt;
    const auto* person = gatePlainComposite(gatePlainChild(*row, "Signatory"));
    const kvdoc::Item* cellItem = gatePlainChild(*row, "SigningCell");
    const auto* stamp = gatePlainComposite(gatePlainChild(*row, "VersionTag"));
    if (person == nullptr || cellItem == nullptr || stamp == nullptr)
        return std::nullopt;
    auto cell = gateCellName(*cellItem);
    if (!cell.has_value())
        return std::nullopt;
    if ((stamp->contains("Sequence") && gatePlainChild(*stamp, "Sequence") == nullptr) ||
        (row->contains("DateSigned") && gatePlainChild(*row, "DateSigned") == nullptr))
        return std::nullopt;
    GateRow read;
    try
    {
        read.party = kvdoc::formatPartyText(*person);
    }
    catch (const std::exception&)
    {
        read.party = u"???";
    }
    read.cell = std::move(*cell);
    read.sequence = stamp->contains("Sequence") ? stamp->findChild("Sequence").getValueBytes(nullptr) : std::string();
    read.signedRow = kvservice::isSigned(*row);
    return read;
}

bool isSignedRow(const kvdoc::Item& signature)
{
    const auto* composite = asComposite(signature);
    return composite != nullptr && kvservice::isSigned(*composite);
}

/** Whose signature it is, as the document names them; "???" when the row cannot be read. */
std::u16string signatoryOf(const kvdoc::Item& signature)
{
    const auto row = gateRowOf(signature);
    return row.has_value() ? row->party : u"???";
}

bool readDocument(kvdoc::CompositeItem& document, const std::string& text)
{
    if (text.empty())
        return true;
    try
    {
        document.setValueBytes(text);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

PortalCopyGate::Verdict refused(Refusal refusal, std::u16string party = {})
{
    PortalCopyGate::Verdict verdict;
    verdict.refusal = refusal;
    verdict.party = std::move(party);
    return verdict;
}

PortalCopyGate::Verdict noticeDisagrees(const std::string& field)
{
    auto verdict = refused(Refusal::noticeDiffers);
    verdict.sealedPart = field;
    return verdict;
}

/** Every signature the file holds signed stays in the merge, as often as the file holds it. */
PortalCopyGate::Verdict signedRowsKept(const kvdoc::CompositeItem& file, const kvdoc::CompositeItem& merged)
{
    std::map<std::string, const kvdoc::Item*> held;
    std::map<std::string, int> heldCounts;
    for (const auto* signature : itemsTagged(file, "Doc%Signature"))
    {
        if (!isSignedRow(*signature))
            continue;
        const auto form = plainBytes(*signature);
        held.emplace(form, signature);
        ++heldCounts[form];
    }
    std::vector<std::string> mergedForms;
    for (const auto* signature : itemsTagged(merged, "Doc%Signature"))
        mergedForms.push_back(plainBytes(*signature));
    const auto mergedCounts = counted(mergedForms);
    for (const auto& [form, count] : heldCounts)
    {
        const auto found = mergedCounts.find(form);
        const int kept = found == mergedCounts.end() ? 0 : found->second;
        if (kept < count)
            return refused(Refusal::takesSignature, signatoryOf(*held.at(form)));
        if (kept > count)
            return refused(Refusal::repeatsSignature, signatoryOf(*held.at(form)));
    }
    return {};
}

/** Who the notice names beside the seal; nothing when a notice, a seal or a sender is not a composite. */
std::optional<sealedby::Sender> gateSenderOf(const kvdoc::CompositeItem& document)
{
    try
    {
        return sealedby::senderOf(document);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

/** Under the file's seal, the seal and what it covers stay as they are, and the notice names its signer. */
PortalCopyGate::Verdict sealedPartsKept(const kvdoc::CompositeItem& file, const kvdoc::CompositeItem& merged)
{
    if (!file.contains("Snd%SenderSeal"))
        return {};
    for (const char* part : { "Snd%SenderSeal", "Snd%ServiceOrder", "Doc%Content" })
    {
        if (firstBytes(file, part) != firstBytes(merged, part) ||
            itemsTagged(file, part).size() != itemsTagged(merged, part).size())
        {
            auto verdict = refused(Refusal::changesSealed);
            verdict.sealedPart = part;
            return verdict;
        }
    }
    // A file that named another sender already keeps its warning; a copy may not make it so.
    if (gateSenderOf(merged) != sealedby::Sender::sealsSigner && gateSenderOf(file) == sealedby::Sender::sealsSigner)
        return refused(Refusal::foreignSender);
    // Likewise the notice's words: a field may stay as the file held it, never become other than the order's.
    for (const auto& field : sealednotice::differences(merged))
    {
        if (sealednotice::noticeField(merged, field) != sealednotice::noticeField(file, field))
            return noticeDisagrees(field);
    }
    return {};
}

/** The cell of an addressee or an index's cell, when it can be read. */
void insertCell(std::set<std::string>& cells, const kvdoc::Item* cell)
{
    if (cell == nullptr)
        return;
    if (auto name = gateCellName(*cell))
        cells.insert(std::move(*name));
}

/** The cells the sealed file holds: those of its rows, of its signatures index and of the order's addressees. */
std::set<std::string> sealedCells(const kvdoc::CompositeItem& file)
{
    std::set<std::string> cells;
    for (const auto* signature : itemsTagged(file, "Doc%Signature"))
        if (const auto* row = gatePlainComposite(signature))
            insertCell(cells, gatePlainChild(*row, "SigningCell"));
    for (const auto* index : itemsTagged(file, "Doc%SignaturesIndex"))
    {
        if (const auto* composite = gatePlainComposite(index))
            for (const auto* cell : itemsTagged(*composite, "SigningCell"))
                insertCell(cells, cell);
    }
    for (const auto* order : itemsTagged(file, "Snd%ServiceOrder"))
    {
        const auto* orderItem = gatePlainComposite(order);
        if (orderItem == nullptr)
            continue;
        for (const auto* addressees : itemsTagged(*orderItem, "Addressees"))
            if (const auto* list = gatePlainComposite(addressees))
                for (const auto* addressee : itemsTagged(*list, "Addressee"))
                    if (const auto* person = gatePlainComposite(addressee))
                        insertCell(cells, gatePlainChild(*person, "SigningCell"));
    }
    return cells;
}

/** The positions of the rows beyond those the file holds (none: every row), counted by their plain bytes. */
std::vector<std::size_t> addedRows(const std::vector<const kvdoc::Item*>& rows, const kvdoc::CompositeItem* file)
{
    std::map<std::string, int> held;
    if (file != nullptr)
        held = counted(itemBytes(*file, [](const kvdoc::Item& item) { return item.getTag() == "Doc%Signature"; }));
    std::vector<std::size_t> added;
    for (std::size_t position = 0; position < rows.size(); ++position)
    {
        auto found = held.find(plainBytes(*rows[position]));
        if (found != held.end() && found->second > 0)
            --found->second;
        else
            added.push_back(position);
    }
    return added;
}

/** The rows at the positions, read; a refusal when one cannot be. */
PortalCopyGate::Verdict readRows(const std::vector<const kvdoc::Item*>& rows, const std::vector<std::size_t>& positions,
                                 std::map<std::size_t, GateRow>& read)
{
    for (const auto position : positions)
    {
        auto row = gateRowOf(*rows[position]);
        if (!row.has_value())
            return refused(Refusal::unreadableRow);
        read.emplace(position, std::move(*row));
    }
    return {};
}

/** Under the file's seal, every row the merge adds stands in a cell the sealed document holds. */
PortalCopyGate::Verdict noNewCellUnderSeal(const kvdoc::CompositeItem& file, const kvdoc::CompositeItem& merged)
{
    if (!file.contains("Snd%SenderSeal"))
        return {};
    const auto cells = sealedCells(file);
    const auto rows = itemsTagged(merged, "Doc%Signature");
    std::map<std::size_t, GateRow> added;
    if (auto read = readRows(rows, addedRows(rows, &file), added); !read.admitted())
        return read;
    for (const auto& [position, row] : added)
        if (cells.count(row.cell) == 0)
            return refused(Refusal::newCell, row.party);
    return {};
}

/** What the file's rows make of each cell: how many rows, the sequences the merge knows them by, who signed it. */
struct GateCells
{
    std::map<std::string, int> rows;
    std::map<std::string, std::set<std::string>> sequences;
    std::map<std::string, std::u16string> signedBy;
};

GateCells gateCellsOf(const kvdoc::CompositeItem* file)
{
    GateCells cells;
    if (file == nullptr)
        return cells;
    for (const auto* signature : itemsTagged(*file, "Doc%Signature"))
    {
        const auto row = gateRowOf(*signature);
        if (!row.has_value())
            continue;
        ++cells.rows[row->cell];
        cells.sequences[row->cell].insert(row->sequence);
        if (row->signedRow)
            cells.signedBy.emplace(row->cell, row->party);
    }
    return cells;
}

/** Every token of every owner stays byte for byte; the holder's own is told apart in the refusal. */
PortalCopyGate::Verdict tokensKept(const kvdoc::CompositeItem& file, const kvdoc::CompositeItem& merged,
                                   const std::function<bool(const kvdoc::Item&)>& holders)
{
    const auto kept = counted(itemBytes(merged, isToken));
    std::map<std::string, int> seen;
    std::optional<PortalCopyGate::Verdict> othersLost;
    for (const auto& child : file.getChildren())
    {
        if (child.second == nullptr || !isToken(*child.second))
            continue;
        const auto form = plainBytes(*child.second);
        const auto found = kept.find(form);
        if (found != kept.end() && ++seen[form] <= found->second)
            continue;
        // The holder's own loss is the one to tell of, wherever it stands.
        if (holders(*child.second))
            return refused(Refusal::replacesHolderToken);
        if (!othersLost.has_value())
            othersLost = refused(Refusal::replacesToken, kvservice::textOf(*child.second, "Owner"));
    }
    return othersLost.value_or(PortalCopyGate::Verdict());
}

/** A copy that a rule could not read to its end is refused with the rest: the gate answers, it never throws. */
template <class Judge> PortalCopyGate::Verdict gateTotal(const Judge& judge)
{
    try
    {
        return judge();
    }
    catch (const std::exception& failure)
    {
        auto verdict = refused(Refusal::unreadable);
        verdict.detail = failure.what();
        return verdict;
    }
}
} // namespace

PortalCopyGate::PortalCopyGate(std::u16string holderUserId_, SignatureCheck signatureCheck_)
    : holderUserId(std::move(holderUserId_)), signatureCheck(std::move(signatureCheck_))
{
}

std::function<bool(const kvdoc::Item&)> PortalCopyGate::holdersToken() const
{
    return [this](const kvdoc::Item& item)
    { return isToken(item) && kvservice::isSameUser(kvservice::textOf(item, "Owner"), holderUserId); };
}

PortalCopyGate::Verdict PortalCopyGate::withoutLocalParts(const std::string& portalText) const
{
    return gateTotal([&] { return admit(portalText, {}, false); });
}

PortalCopyGate::Verdict PortalCopyGate::admit(const std::string& portalText, const std::string& fileText) const
{
    return gateTotal([&] { return admit(portalText, fileText, true); });
}

PortalCopyGate::Verdict PortalCopyGate::admit(const std::string& portalText, const std::string& fileText,
                                              bool judged) const
{
    // Read and written as items, without the schema of a whole document: a trailer carries no content.
    kvdoc::CompositeItem copy("KVX");
    if (portalText.empty() || !readDocument(copy, portalText))
        return refused(Refusal::unreadable);

    // Notes, the local journal and tokens of this machine never travel: transmission strips them.
    const bool dropped = copy.removeAll("Local%.*") > 0;
    Verdict verdict;
    // A copy that had nothing to drop goes on byte for byte.
    verdict.copyText = dropped ? copy.getValueBytes(nullptr) : portalText;
    if (!judged)
        return verdict;

    const auto holders = holdersToken();
    const auto brought = itemBytes(copy, holders);
    // The file (it may be large) is read only when there is something to compare with it.
    if (!brought.empty())
    {
        kvdoc::CompositeItem file("KVX");
        if (!readDocument(file, fileText))
            return refused(Refusal::unreadable);

        // The holder's token comes from the holder's side; a copy may bring one only to a file that has none.
        const auto owned = counted(itemBytes(file, holders));
        for (const auto& token : brought)
        {
            if (!owned.empty() && owned.count(token) == 0)
                return refused(Refusal::replacesHolderToken);
        }
    }
    // A new file is the copy itself: every signature it carries is new.
    if (fileText.empty())
    {
        // Its notice is read beside its seal as the sealed order's: it must say what the order says.
        if (const auto differing = sealednotice::differences(copy); !differing.empty())
            return noticeDisagrees(differing.front());
        if (auto held = newPartsHold(copy, verdict.copyText, nullptr); !held.admitted())
            return held;
    }
    return verdict;
}

PortalCopyGate::Verdict PortalCopyGate::newPartsHold(const kvdoc::CompositeItem& document,
                                                     const std::string& documentText,
                                                     const kvdoc::CompositeItem* known) const
{
    const auto rows = itemsTagged(document, "Doc%Signature");
    const auto added = addedRows(rows, known);
    std::map<std::size_t, GateRow> addedRead;
    if (auto read = readRows(rows, added, addedRead); !read.admitted())
        return read;
    // One cell, one row: a row the merge tells apart from the file's row of its cell, by its sequence or by its
    // signatory, would stand beside it. An unsigned one in a signed cell is the invitation rule's, below.
    const auto cells = gateCellsOf(known);
    const auto after = gateCellsOf(known == nullptr ? nullptr : &document);
    for (const auto& [position, row] : addedRead)
    {
        const auto held = cells.sequences.find(row.cell);
        if (held == cells.sequences.end())
            continue;
        const bool invitationInSignedCell = !row.signedRow && cells.signedBy.count(row.cell) != 0;
        if (held->second.count(row.sequence) == 0 ||
            (!invitationInSignedCell && after.rows.at(row.cell) > cells.rows.at(row.cell)))
            return refused(Refusal::otherRowInCell, row.party);
    }
    const auto seal = firstBytes(document, "Snd%SenderSeal");
    const bool newSeal = !seal.empty() && (known == nullptr || firstBytes(*known, "Snd%SenderSeal") != seal);
    if ((added.empty() && !newSeal) || !signatureCheck)
        return {};

    kvservice::DocumentVerdicts verdicts;
    try
    {
        verdicts = signatureCheck(documentText);
    }
    catch (const std::exception& failure)
    {
        auto verdict = refused(Refusal::notChecked);
        verdict.detail = failure.what();
        return verdict;
    }
    if (verdicts.signatures.size() != rows.size() || (newSeal && !verdicts.seal.has_value()))
        return refused(Refusal::notChecked);
    const auto fails = [](const kvservice::SignerVerdict& found, std::u16string party)
    {
        auto verdict = refused(Refusal::signatureFails, std::move(party));
        verdict.failed = found;
        return verdict;
    };
    for (const auto position : added)
    {
        const auto& found = verdicts.signatures[position];
        if (found.kind == Kind::valid)
            continue;
        // An invitation shows nobody as signed: it may stand where the file held an invitation or nothing, but
        // never beside a signature of that cell, as if it were to be signed again.
        const auto& row = addedRead.at(position);
        if (found.kind == Kind::invitation)
        {
            const auto signer = cells.signedBy.find(row.cell);
            if (signer == cells.signedBy.end())
                continue;
            return refused(Refusal::takesSignature, signer->second);
        }
        return fails(found, row.party);
    }
    // The seal names the sender: one the copy brings must be the sender's own as well.
    if (newSeal && verdicts.seal->kind != Kind::valid)
        return fails(*verdicts.seal, {});
    return {};
}

PortalCopyGate::Verdict PortalCopyGate::admitMerged(const std::string& fileText, const std::string& mergedText) const
{
    return gateTotal([&] { return judgeMerged(fileText, mergedText); });
}

PortalCopyGate::Verdict PortalCopyGate::judgeMerged(const std::string& fileText, const std::string& mergedText) const
{
    kvdoc::CompositeItem file("KVX");
    kvdoc::CompositeItem merged("KVX");
    if (!readDocument(file, fileText) || mergedText.empty() || !readDocument(merged, mergedText))
        return refused(Refusal::unreadable);
    // What the file holds is compared first; only then is the merge checked, which may ask the portal.
    if (auto kept = tokensKept(file, merged, holdersToken()); !kept.admitted())
        return kept;
    if (auto kept = signedRowsKept(file, merged); !kept.admitted())
        return kept;
    if (auto kept = sealedPartsKept(file, merged); !kept.admitted())
        return kept;
    if (auto kept = noNewCellUnderSeal(file, merged); !kept.admitted())
        return kept;
    if (auto held = newPartsHold(merged, mergedText, &file); !held.admitted())
        return held;
    Verdict verdict;
    verdict.copyText = mergedText;
    return verdict;
}
