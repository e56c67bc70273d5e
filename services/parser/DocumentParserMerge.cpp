// Merging two copies of a document.
#include "services/parser/DocumentParser.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/document/Tarnil.h"
#include "model/document/VersionTag.h"
#include "services/parser/ItemValues.h"
#include "services/parser/WrittenFormComparison.h"

#include <algorithm>
#include <vector>

namespace kvservice
{
namespace
{
using ItemList = std::vector<std::unique_ptr<kvdoc::Item>>;

const char* const differentCopiesFormat =
    "the requested Merge operation cannot be performed on documents with empty or different '%s': [%s] and [%s]";

void requireEqual(const char* name, const std::string& first, const std::string& second)
{
    if (first != second)
        throw kvdoc::keInvalidOperation(6, differentCopiesFormat, name, first.c_str(), second.c_str());
}

/** Refuses copies of two different documents, by the identifiers that both carry. */
void checkSameDocument(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second)
{
    const auto firstPresubmission = selectMatches(first, "/Snd%ServiceOrder/PreSubmissionUID");
    const auto secondPresubmission = selectMatches(second, "/Snd%ServiceOrder/PreSubmissionUID");
    if (!firstPresubmission.empty() && !secondPresubmission.empty())
    {
        requireEqual("PreSubmissionUID", firstPresubmission.front()->getValueBytes(nullptr),
                     secondPresubmission.front()->getValueBytes(nullptr));
    }

    const auto firstNotice = selectMatches(first, "/Doc%RegisteredDeliveryNotice");
    const auto secondNotice = selectMatches(second, "/Doc%RegisteredDeliveryNotice");
    if (!firstNotice.empty() && !secondNotice.empty())
    {
        for (const char* name : { "SubmissionUID", "CopyNumber" })
        {
            requireEqual(name, kvutils::toUtf8(textOf(*firstNotice.front(), name)),
                         kvutils::toUtf8(textOf(*secondNotice.front(), name)));
        }
    }
}

/**
    What the merge notes on its way, so that it can tell an unchanged merge
    from the parts themselves instead of writing the first copy out again.
*/
struct MergeNotes
{
    /** Parts changed on their way into the merged document: markers made plain, records added. */
    std::vector<const kvdoc::Item*> changed;
    /** Parts dropped after they were taken, alive until the merged document has been compared. */
    ItemList dropped;

    bool wasChanged(const kvdoc::Item& part) const
    {
        return std::find(changed.begin(), changed.end(), &part) != changed.end();
    }
};

/** Markers as a clone has them: plain, except an encrypted item's; true when one changed. */
bool markAsCopy(kvdoc::Item& item)
{
    bool changed = false;
    if (item.marker != kvdoc::ItemMarker_Encrypted && item.marker != kvdoc::ItemMarker_Plain)
    {
        item.marker = kvdoc::ItemMarker_Plain;
        changed = true;
    }
    if (const kvdoc::CompositeItem* composite = item.asComposite())
    {
        const kvdoc::ChildMap& children = composite->getChildren();
        for (std::size_t index = 0; index < children.size(); ++index)
            changed = markAsCopy(children.childAtIndex(index)) || changed;
    }
    return changed;
}

/** Where each item that the path reaches stands in its composite, in child order. */
std::vector<std::unique_ptr<kvdoc::Item>*> matchSlots(kvdoc::CompositeItem& copy, const std::string& path)
{
    std::vector<std::unique_ptr<kvdoc::Item>*> slots;
    kvdoc::PositionPair run;
    if (copy.selectAll(run, path) == 0)
        return slots;
    for (auto position = run.first; position != run.second; ++position)
        slots.push_back(&position->second);
    return slots;
}

/**
    What a clone of the item in the slot would give, moved out of a copy
    that the merge throws away instead, so that no part is held twice; an
    empty composite keeps its place.
*/
std::unique_ptr<kvdoc::Item> takeFrom(std::unique_ptr<kvdoc::Item>& slot, MergeNotes& notes)
{
    std::unique_ptr<kvdoc::Item> taken = std::make_unique<kvdoc::CompositeItem>(slot->getTag());
    taken.swap(slot);
    if (markAsCopy(*taken))
        notes.changed.push_back(taken.get());
    return taken;
}

/** The version tag of a part, or null when it has none. */
const kvdoc::CompositeItem* versionTagOf(const kvdoc::Item& part)
{
    const auto* composite = dynamic_cast<const kvdoc::CompositeItem*>(&part);
    return composite != nullptr ? compositeChild(*composite, "VersionTag") : nullptr;
}

/** Orders two stamps; a part without one counts as stamped with nothing (the null date, version 0). */
int compareStamps(const kvdoc::Item& part, const kvdoc::Item& other)
{
    static const kvdoc::CompositeItem noStamp("VersionTag");
    const kvdoc::CompositeItem* stamp = versionTagOf(part);
    const kvdoc::CompositeItem* otherStamp = versionTagOf(other);
    return kvdoc::VersionTag::compare(stamp != nullptr ? *stamp : noStamp,
                                      otherStamp != nullptr ? *otherStamp : noStamp);
}

/** Every child of composite with the tag, in child order. */
std::vector<const kvdoc::Item*> childrenTagged(const kvdoc::Item& item, const std::string& tag)
{
    std::vector<const kvdoc::Item*> found;
    if (const auto* composite = dynamic_cast<const kvdoc::CompositeItem*>(&item))
    {
        const auto range = composite->getChildren().equal_range(tag);
        for (auto child = range.first; child != range.second; ++child)
            found.push_back(child->second.get());
    }
    return found;
}

/** The value bytes of the first child with the tag; empty when there is none. */
std::string childBytes(const kvdoc::Item& item, const std::string& tag)
{
    const auto children = childrenTagged(item, tag);
    return children.empty() ? std::string() : children.front()->getValueBytes(nullptr);
}

/**
    What the predicate "[a/b==value]" tests, compared in code: some b of the
    first a that has any b carries exactly these value bytes.
*/
bool nestedValueEquals(const kvdoc::Item& item, const std::string& outerTag, const std::string& innerTag,
                       const std::string& value)
{
    for (const kvdoc::Item* outer : childrenTagged(item, outerTag))
    {
        const auto inner = childrenTagged(*outer, innerTag);
        if (inner.empty())
            continue;
        for (const kvdoc::Item* candidate : inner)
        {
            if (candidate->getValueBytes(nullptr) == value)
                return true;
        }
        return false;
    }
    return false;
}

bool ownerEquals(const kvdoc::Item& token, const std::string& owner)
{
    for (const kvdoc::Item* candidate : childrenTagged(token, "Owner"))
    {
        if (candidate->getValueBytes(nullptr) == owner)
            return true;
    }
    return false;
}

/**
    Adds the records of the other copy's log that the kept journal lacks.
    They move out of the other copy, which the merge throws away, marked as
    a clone would be, instead of being copied.
*/
void addMissingLogRecords(kvdoc::CompositeItem& journal, kvdoc::CompositeItem& otherCopy, MergeNotes& notes)
{
    kvdoc::CompositeItem* log = compositeChild(journal, "Log");
    if (log == nullptr)
        return;
    const auto otherLogs = selectMatches(otherCopy, "/Local%Journal/Log");
    if (otherLogs.empty())
        return;
    kvdoc::CompositeItem& otherLog = requireComposite(*otherLogs.front());
    // Its records leave the other copy's log: that journal no longer stands for what the copy held.
    for (const kvdoc::Item* otherJournal : selectMatches(otherCopy, "/Local%Journal"))
        notes.changed.push_back(otherJournal);

    ItemList missing;
    WrittenFormComparison values;
    const kvdoc::ChildMap& kept = log->getChildren();
    // Records are found by their tag, compared in code. Both logs are in child order, so the first kept record
    // with a tag is found by walking the kept log along with the other; a tag out of that order starts it again.
    std::size_t keptAt = 0;
    const std::string* previousTag = nullptr;
    for (auto& record : otherLog.releaseChildren())
    {
        const std::string& tag = record->tagText();
        if (previousTag != nullptr && tag < *previousTag)
            keptAt = 0;
        previousTag = &tag;
        while (keptAt < kept.size() && kvdoc::ChildMap::keyOf(kept.childAtIndex(keptAt)) < tag)
            ++keptAt;
        if (keptAt < kept.size() && kvdoc::ChildMap::keyOf(kept.childAtIndex(keptAt)) == tag &&
            values.sameValueBytes(kept.childAtIndex(keptAt), *record))
            continue;
        markAsCopy(*record);
        missing.push_back(std::move(record));
    }
    if (!missing.empty())
        notes.changed.push_back(&journal);
    for (auto& record : missing)
        log->addChild(std::move(record));
}

/**
    B's signatures, then each of A's unless B holds the same signatory in
    the same sequence with a stamp at least as new (a newer one of A's
    replaces it).
*/
ItemList mergedSignatures(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second, MergeNotes& notes)
{
    ItemList merged;
    for (auto* slot : matchSlots(second, "Doc%Signature"))
        merged.push_back(takeFrom(*slot, notes));

    for (auto* slot : matchSlots(first, "Doc%Signature"))
    {
        const kvdoc::Item* signature = slot->get();
        const kvdoc::CompositeItem* stamp = versionTagOf(*signature);
        const std::string sequence = stamp != nullptr ? childBytes(*stamp, "Sequence") : std::string();

        auto held = merged.begin();
        while (held != merged.end() && !nestedValueEquals(**held, "VersionTag", "Sequence", sequence))
            ++held;

        if (held != merged.end() && childBytes(*signature, "Signatory") == childBytes(**held, "Signatory"))
        {
            if (compareStamps(*signature, **held) <= 0)
                continue;
            notes.dropped.push_back(std::move(*held));
            merged.erase(held);
        }
        merged.push_back(takeFrom(*slot, notes));
    }
    return merged;
}

/** The first token in document order (local tokens before recipient tokens) held by owner. */
ItemList::iterator findToken(ItemList& tokens, const std::string& owner)
{
    for (const char* tag : { "Local%Token", "Rcp%Token" })
    {
        for (auto token = tokens.begin(); token != tokens.end(); ++token)
        {
            if ((*token)->getTag() == tag && ownerEquals(**token, owner))
                return token;
        }
    }
    return tokens.end();
}

/** B's local and recipient tokens, then each of A's unless B holds a token of that owner at least as new. */
ItemList mergedTokens(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second, MergeNotes& notes)
{
    ItemList merged;
    for (auto* slot : matchSlots(second, "(Local|Rcp)%Token"))
        merged.push_back(takeFrom(*slot, notes));

    for (auto* slot : matchSlots(first, "(Local|Rcp)%Token"))
    {
        const kvdoc::Item* token = slot->get();
        const auto held = findToken(merged, kvutils::toUtf8(textOf(*token, "Owner")));
        if (held != merged.end())
        {
            if (compareStamps(*token, **held) <= 0)
                continue;
            notes.dropped.push_back(std::move(*held));
            merged.erase(held);
        }
        merged.push_back(takeFrom(*slot, notes));
    }
    return merged;
}

/** Where the part stands that keepNewerItem keeps, or null; choice as there. */
std::unique_ptr<kvdoc::Item>* newerSlot(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second,
                                        const std::string& path, int& choice)
{
    const auto inFirst = matchSlots(first, path);
    const auto inSecond = matchSlots(second, path);
    if (!inFirst.empty() && !inSecond.empty())
    {
        const kvdoc::CompositeItem* firstStamp = versionTagOf(**inFirst.front());
        const kvdoc::CompositeItem* secondStamp = versionTagOf(**inSecond.front());
        if (firstStamp == nullptr || secondStamp == nullptr)
            throw kvdoc::keCorruptedDocument(112, missingItemFormat, "VersionTag", path.c_str(), 1u);
        choice = kvdoc::VersionTag::compare(*firstStamp, *secondStamp);
        return choice < 0 ? inSecond.front() : inFirst.front();
    }
    if (!inFirst.empty())
    {
        choice = 1;
        return inFirst.front();
    }
    if (!inSecond.empty())
    {
        choice = -1;
        return inSecond.front();
    }
    choice = 0;
    return nullptr;
}

/** What keepNewerItem gives, moved out of the copy that the merge throws away. */
std::unique_ptr<kvdoc::Item> takeNewerItem(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second,
                                           const std::string& path, int& choice, MergeNotes& notes)
{
    std::unique_ptr<kvdoc::Item>* slot = newerSlot(first, second, path, choice);
    return slot != nullptr ? takeFrom(*slot, notes) : nullptr;
}

/** The first copy's parts, in child order, as they stand before the merge takes any. */
std::vector<const kvdoc::Item*> partsOf(const kvdoc::CompositeItem& copy)
{
    std::vector<const kvdoc::Item*> parts;
    const kvdoc::ChildMap& children = copy.getChildren();
    for (std::size_t index = 0; index < children.size(); ++index)
        parts.push_back(&children.childAtIndex(index));
    return parts;
}

/**
    Whether the merged document would be written as the first copy would
    have been: part for part the same, either the first copy's own part
    unchanged or one alike. Every part still lives: in the merged document,
    in a copy, or among the dropped.
*/
bool sameAsFirst(const kvdoc::CompositeItem& merged, const std::vector<const kvdoc::Item*>& firstParts,
                 const MergeNotes& notes)
{
    const kvdoc::ChildMap& parts = merged.getChildren();
    if (parts.size() != firstParts.size())
        return false;
    WrittenFormComparison comparison;
    for (std::size_t index = 0; index < firstParts.size(); ++index)
    {
        const kvdoc::Item& part = parts.childAtIndex(index);
        const kvdoc::Item& firstPart = *firstParts[index];
        if (notes.wasChanged(firstPart))
            return false;
        if (&part != &firstPart && !comparison.sameItem(part, firstPart))
            return false;
    }
    return true;
}
} // namespace

void DocumentParser::mergeDocumentCopies(const std::string& firstText, const std::string& secondText,
                                         std::string& output)
{
    output.clear();
    kvdoc::Tarnil first;
    first.setValueBytes(firstText);
    kvdoc::Tarnil second;
    second.setValueBytes(secondText);
    checkSameDocument(first, second);

    // The content is the first copy's: a first copy without one is no document to merge into.
    if (!first.contains("Doc%Content"))
        throw kvdoc::keCorruptedDocument(112, missingItemFormat, "Doc%Content", first.getTag().c_str(), 1u);

    // An unchanged merge gives the first copy's own bytes, so that a caller can see there is nothing to write.
    // The parts move from the copies into the merged document; which of the first copy's parts stay as they
    // were is noted on the way, so that the merged document is compared with the first copy part for part.
    const std::vector<const kvdoc::Item*> firstParts = partsOf(first);
    MergeNotes notes;
    kvdoc::Tarnil merged;
    merged.addChild(takeFrom(*matchSlots(first, "Doc%Content").front(), notes));

    int choice = 0;
    if (auto journal = takeNewerItem(first, second, "/Local%Journal", choice, notes))
    {
        kvdoc::CompositeItem& keptJournal = requireComposite(*journal);
        merged.addChild(std::move(journal));
        addMissingLogRecords(keptJournal, choice == 1 ? second : first, notes);
    }

    merged.addChild(takeNewerItem(first, second, "/Doc%SignaturesIndex", choice, notes));
    for (auto& signature : mergedSignatures(first, second, notes))
        merged.addChild(std::move(signature));

    for (const char* part :
         { "/Snd%ServiceOrder", "/Snd%SenderSeal", "/Doc%RegisteredDeliveryNotice", "/Doc%Journal", "/Local%Note" })
    {
        merged.addChild(takeNewerItem(first, second, part, choice, notes));
    }

    for (auto& token : mergedTokens(first, second, notes))
        merged.addChild(std::move(token));

    std::string text;
    merged.serialize(text);
    // A first copy that reads back as the merged document's bytes is unchanged whatever its parts say.
    if (text != firstText && sameAsFirst(merged, firstParts, notes))
        text = firstText;
    output.swap(text);
}

std::unique_ptr<kvdoc::Item> DocumentParser::keepNewerItem(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second,
                                                           const std::string& path, int& choice)
{
    std::unique_ptr<kvdoc::Item>* slot = newerSlot(first, second, path, choice);
    return slot != nullptr ? (*slot)->clone() : nullptr;
}
} // namespace kvservice
