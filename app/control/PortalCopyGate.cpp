#include "app/control/PortalCopyGate.h"

#include "app/control/SealedBy.h"
#include "app/control/SealedNotice.h"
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

/** Whose signature it is, as the document names them; the banner's bytes when no name can be made. */
std::u16string signatoryOf(const kvdoc::Item& signature)
{
    const auto* composite = asComposite(signature);
    const kvdoc::CompositeItem* person =
        composite != nullptr ? kvservice::compositeChild(*composite, "Signatory") : nullptr;
    if (person == nullptr)
        return u"???";
    try
    {
        return kvdoc::formatPartyText(*person);
    }
    catch (const std::exception&)
    {
        return u"???";
    }
}

/** A signature's cell, as the merge tells two rows apart: its signatory and its sequence. */
std::string cellOf(const kvdoc::Item& signature)
{
    const auto* composite = asComposite(signature);
    if (composite == nullptr)
        return {};
    const kvdoc::CompositeItem* person = kvservice::compositeChild(*composite, "Signatory");
    const kvdoc::CompositeItem* tag = kvservice::compositeChild(*composite, "VersionTag");
    return (person != nullptr ? kvservice::bytesOf(*person, "Banner") : std::string()) + "#" +
           (tag != nullptr && tag->contains("Sequence") ? tag->findChild("Sequence").getValueBytes(nullptr)
                                                        : std::string());
}

bool isSignedRow(const kvdoc::Item& signature)
{
    const auto* composite = asComposite(signature);
    return composite != nullptr && kvservice::isSigned(*composite);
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
    if (sealedby::senderOf(merged) != sealedby::Sender::sealsSigner &&
        sealedby::senderOf(file) == sealedby::Sender::sealsSigner)
        return refused(Refusal::foreignSender);
    // Likewise the notice's words: a field may stay as the file held it, never become other than the order's.
    for (const auto& field : sealednotice::differences(merged))
    {
        if (sealednotice::noticeField(merged, field) != sealednotice::noticeField(file, field))
            return noticeDisagrees(field);
    }
    return {};
}

/** A "SigningCell" as the sealed document names it: its sequence and its role. */
std::string cellName(const kvdoc::Item& cell)
{
    const auto* composite = asComposite(cell);
    if (composite == nullptr)
        return "-";
    // The sequence as the merge reads it: its value bytes, whatever kind of item carries it.
    const std::string sequence =
        composite->contains("Sequence") ? composite->findChild("Sequence").getValueBytes(nullptr) : std::string();
    return sequence + "#" + kvutils::toUtf8(composite->getText("Role"));
}

/** The cell of a row or an addressee; "-" for one without a cell. */
std::string signingCellOf(const kvdoc::Item& holder)
{
    const auto* composite = asComposite(holder);
    if (composite == nullptr || !composite->contains("SigningCell"))
        return "-";
    return cellName(composite->findChild("SigningCell"));
}

/** The cells the sealed file holds: those of its rows, of its signatures index and of the order's addressees. */
std::set<std::string> sealedCells(const kvdoc::CompositeItem& file)
{
    std::set<std::string> cells;
    for (const auto* signature : itemsTagged(file, "Doc%Signature"))
        cells.insert(signingCellOf(*signature));
    for (const auto* index : itemsTagged(file, "Doc%SignaturesIndex"))
    {
        if (const auto* composite = asComposite(*index))
            for (const auto* cell : itemsTagged(*composite, "SigningCell"))
                cells.insert(cellName(*cell));
    }
    for (const auto* order : itemsTagged(file, "Snd%ServiceOrder"))
    {
        const auto* orderItem = asComposite(*order);
        if (orderItem == nullptr)
            continue;
        for (const auto* addressees : itemsTagged(*orderItem, "Addressees"))
            if (const auto* list = asComposite(*addressees))
                for (const auto* addressee : itemsTagged(*list, "Addressee"))
                    cells.insert(signingCellOf(*addressee));
    }
    return cells;
}

/** Under the file's seal, every row the merge adds stands in a cell the sealed document holds. */
PortalCopyGate::Verdict noNewCellUnderSeal(const kvdoc::CompositeItem& file, const kvdoc::CompositeItem& merged)
{
    if (!file.contains("Snd%SenderSeal"))
        return {};
    const auto cells = sealedCells(file);
    auto held = counted(itemBytes(file, [](const kvdoc::Item& item) { return item.getTag() == "Doc%Signature"; }));
    for (const auto* signature : itemsTagged(merged, "Doc%Signature"))
    {
        auto found = held.find(plainBytes(*signature));
        if (found != held.end() && found->second > 0)
        {
            --found->second;
            continue;
        }
        if (cells.count(signingCellOf(*signature)) == 0)
            return refused(Refusal::newCell, signatoryOf(*signature));
    }
    return {};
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
    return admit(portalText, {}, false);
}

PortalCopyGate::Verdict PortalCopyGate::admit(const std::string& portalText, const std::string& fileText) const
{
    return admit(portalText, fileText, true);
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
    // The rows of the file, counted: a row the document holds beyond them is new.
    std::map<std::string, int> knownRows;
    std::map<std::string, bool> signedCells;
    if (known != nullptr)
    {
        for (const auto* signature : itemsTagged(*known, "Doc%Signature"))
        {
            ++knownRows[plainBytes(*signature)];
            if (isSignedRow(*signature))
                signedCells[cellOf(*signature)] = true;
        }
    }
    std::vector<std::size_t> added;
    const auto rows = itemsTagged(document, "Doc%Signature");
    for (std::size_t position = 0; position < rows.size(); ++position)
    {
        auto found = knownRows.find(plainBytes(*rows[position]));
        if (found != knownRows.end() && found->second > 0)
            --found->second;
        else
            added.push_back(position);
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
        if (found.kind == Kind::invitation)
        {
            if (signedCells.count(cellOf(*rows[position])) == 0)
                continue;
            return refused(Refusal::takesSignature, signatoryOf(*rows[position]));
        }
        return fails(found, signatoryOf(*rows[position]));
    }
    // The seal names the sender: one the copy brings must be the sender's own as well.
    if (newSeal && verdicts.seal->kind != Kind::valid)
        return fails(*verdicts.seal, {});
    return {};
}

PortalCopyGate::Verdict PortalCopyGate::admitMerged(const std::string& fileText, const std::string& mergedText) const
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
