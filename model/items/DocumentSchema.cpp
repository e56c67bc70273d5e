/*
 * Builds the schema that maps each kind of composite, by tag or by tag pattern, to the ordered
 * children it may hold. It also keeps one process-wide schema and finds a composite's sequence.
 * findSequenceSchema tries the exact key first and then the pattern keys. Without a
 * SequenceLookupScope it builds a TagPattern for each key on every look-up; with one active on the
 * thread, each pattern key and each sequence's element list is turned into patterns once and then
 * reused. A scope holds iterators into the schema, so the schema must stay unchanged while the
 * scope lives.
 */
#include "model/items/DocumentSchema.h"

#include "model/items/TagPatternMatch.h"

namespace kvdoc
{
namespace
{
// Shorthand for the unbounded maxOcc used in the rows below.
constexpr std::int32_t many = unboundedOccurrences;
// Its empty tag ends a run of specs for addSchemaEntry; its counts are never read.
const SchemaElementSpec endOfList { "", 0, 0 };

using Row = std::vector<SchemaElementSpec>;

// These shared rows serve several keys below, and each key still gets its own copy in the built
// schema.
const Row tokenList {
    { "VersionTag", 1, 1 }, { "Owner", 1, 1 }, { "Text", 0, 1 }, { "Context", 0, 1 }, { "Key", 0, 1 }
};
const Row partList { { "Label", 1, 1 }, { "Syntax", 1, 1 }, { "Body", 1, 1 } };
const Row signatureList { { "VersionTag", 1, 1 },    { "LinkedVersion", 0, many }, { "DateSigned", 0, 1 },
                          { "Signatory", 1, 1 },     { "SignedBy", 0, 1 },         { "ExOfficio", 0, 1 },
                          { "SignatureType", 1, 1 }, { "SigningCell", 1, 1 },      { "Phase", 1, 1 },
                          { "Certificate", 0, 1 },   { "Protocol", 0, 1 },         { "Value", 0, 1 },
                          { "Consent", 0, 1 } };
const Row signatoryList { { "Banner", 1, 1 }, { "(Moral|Natural)Person", 0, 1 } };

/** The rows of the table, in the order in which they are added. */
const std::vector<std::pair<std::string, Row>>& tableRows()
{
    // Built on the first call and kept for the process. Keys such as "Record%\\d+" are matched as
    // patterns against whole tags, and each row's element order becomes the order of its sequence
    // schema.
    static const std::vector<std::pair<std::string, Row>> rows {
        { "KVX",
          { { "Doc%Content", 1, 1 },
            { "Doc%SignaturesIndex", 0, 1 },
            { "Doc%Signature", 0, many },
            { "Snd%ServiceOrder", 0, 1 },
            { "Snd%SenderSeal", 0, 1 },
            { "Doc%RegisteredDeliveryNotice", 0, 1 },
            { "Doc%Journal", 0, 1 },
            { "Local%Journal", 0, 1 },
            { "Local%Note", 0, 1 },
            { "(Local|Rcp|Snd)%Token", 0, many } } },
        { "MainPart", partList },
        { "Part", partList },
        { "Snd%ServiceOrder",
          { { "VersionTag", 1, 1 },
            { "Subject", 1, 1 },
            { "DocType", 0, 1 },
            { "Reference", 1, 1 },
            { "Addressees", 0, 1 },
            { "ServiceSchedule", 0, 1 },
            { "PreSubmissionUID", 0, 1 } } },
        { "Doc%RegisteredDeliveryNotice",
          { { "VersionTag", 1, 1 },
            { "Subject", 1, 1 },
            { "DocType", 0, 1 },
            { "Reference", 1, 1 },
            { "Sender", 1, 1 },
            { "Addressees", 0, 1 },
            { "ServiceSchedule", 0, 1 },
            { "DateRegistered", 0, 1 },
            { "SubmissionUID", 0, 1 },
            { "CopyNumber", 0, 1 } } },
        { "Snd%SenderSeal",
          { { "VersionTag", 1, 1 },
            { "LinkedVersion", 0, many },
            { "DateSealed", 0, 1 },
            { "Signatory", 1, 1 },
            { "SignedBy", 0, 1 },
            { "SignatureType", 1, 1 },
            { "Phase", 1, 1 },
            { "Certificate", 0, 1 },
            { "Protocol", 0, 1 },
            { "Value", 1, 1 },
            { "Consent", 1, 1 },
            { "ConsentKey", 1, 1 } } },
        { "Local%Token", tokenList },
        { "Rcp%Token", tokenList },
        { "Snd%Token", tokenList },
        { "Token", tokenList },
        { "Doc%SignaturesIndex", { { "VersionTag", 1, 1 }, { "SigningCell", 1, many } } },
        { "Doc%Signature", signatureList },
        { "SigningCell",
          { { "DocPath", 1, 1 },
            { "DocPlace", 0, 1 },
            { "Sequence", 1, 1 },
            { "ParentCell", 0, 1 },
            { "Role", 1, 1 },
            { "Threshold", 0, 1 },
            { "Weight", 0, 1 } } },
        { "Protocol", { { "Path%\\d+", 1, many } } },
        { "Addressees", { { "Addressee", 0, many } } },
        { "Addressee",
          { { "CommunicationAddress", 1, 1 },
            { "(Natural|Moral)Person", 0, 1 },
            { "Involvement", 0, 1 },
            { "SigningCell", 0, 1 },
            { "Token", 0, 1 } } },
        { "Local%Journal",
          { { "VersionTag", 1, 1 }, { "DateDocumentCreated", 0, 1 }, { "DateSent", 0, 1 }, { "Log", 0, 1 } } },
        { "Log", { { "Record%\\d+", 1, many } } },
        { "Record%\\d+",
          { { "At", 1, 1 }, { "Context", 0, 1 }, { "Action", 1, 1 }, { "OnVersion", 1, 1 }, { "OnMarker", 1, 1 } } },
        { "Local%Note", tokenList },
        { "Doc%Journal", { { "VersionTag", 1, 1 }, { "Event%\\d+%(Document|Addressee|Signature)", 1, many } } },
        { "Event%\\d+%Document", { { "At", 1, 1 }, { "Event", 1, 1 }, { "Detail", 1, 1 } } },
        { "Event%\\d+%Addressee",
          { { "At", 1, 1 }, { "AddressedTo", 1, 1 }, { "NewStatus", 1, 1 }, { "Reason", 1, 1 } } },
        { "Event%\\d+%Signature",
          { { "At", 1, 1 }, { "Title", 1, 1 }, { "Address", 0, 1 }, { "Phase", 1, 1 }, { "Detail", 1, 1 } } },
        { "VersionTag", { { "Sequence", 0, 1 }, { "Version", 1, 1 }, { "Date", 0, 1 }, { "Marker", 1, 1 } } },
        { "Signatory", signatoryList },
        { "Sender", signatoryList },
        { "SignedBy", signatoryList },
        { "MoralPerson", { { "Name", 1, 1 }, { "JudicialForm", 0, 1 }, { "Title", 0, 1 } } },
        { "NaturalPerson",
          { { "Civility", 0, 1 },
            { "FirstName", 0, 1 },
            { "Surname", 1, 1 },
            { "Suffix", 0, 1 },
            { "Alias", 0, 1 },
            { "Title", 0, 1 } } },
        { "Title", { { "Function", 1, 1 }, { "For", 0, 1 }, { "Division", 0, 1 } } },
        { "KXC",
          { { "Verb", 1, 1 },
            { "WorkMode", 1, 1 },
            { "Culture", 1, 1 },
            { "SourcePath", 0, 1 },
            { "TargetPath", 0, 1 },
            { "Files", 0, 1 },
            { "DirectoryEntries", 0, 1 },
            { "Notes", 0, 1 } } },
        { "Files", { { "FileId", 1, many } } },
        { "DirectoryEntries", { { "DirectoryEntry", 0, many } } },
        { "DirectoryEntry",
          { { "Banner", 1, 1 }, { "(Moral|Natural)Person", 1, 1 }, { "Role", 0, 1 }, { "Certificate", 0, 1 } } },
        { "KARC", { { "VersionTag", 1, 1 }, { "Verb", 1, 1 }, { "Listing", 1, 1 }, { "Signature", 0, 1 } } },
        { "Signature", signatureList },
    };
    return rows;
}

std::unique_ptr<DocumentSchema>& processSchemaHolder()
{
    // Starts as an empty schema until installDocumentSchema replaces it, so processDocumentSchema
    // never returns null.
    static std::unique_ptr<DocumentSchema> holder = std::make_unique<DocumentSchema>();
    return holder;
}
} // namespace

std::pair<std::string, std::shared_ptr<const SequenceSchema>> addSchemaEntry(const std::string& key,
                                                                             const SchemaElementSpec* specs)
{
    auto list = std::make_shared<SequenceSchema>();
    // A null specs pointer also stops the loop and gives an empty list. The ending spec itself is
    // not copied.
    for (const SchemaElementSpec* spec = specs; spec != nullptr && !spec->tag.empty(); ++spec)
    {
        list->push_back(*spec);
    }
    return { key, std::move(list) };
}

std::unique_ptr<DocumentSchema> buildDocumentSchema()
{
    auto schema = std::make_unique<DocumentSchema>();
    for (const auto& row : tableRows())
    {
        // The row is copied so the ending spec can be appended without changing the shared row.
        Row elements = row.second;
        elements.push_back(endOfList);
        // std::map::insert keeps the first entry for a key, so a repeated key in the table would
        // be ignored.
        schema->insert(addSchemaEntry(row.first, elements.data()));
    }
    return schema;
}

bool isLiteralTagPattern(const std::string& pattern)
{
    // An empty pattern counts as literal, because the loop never runs.
    for (char character : pattern)
    {
        if (!isTagCharacter(character))
        {
            return false;
        }
    }
    return true;
}

bool tagFitsPattern(const std::string& tag, const std::string& pattern)
{
    // A fresh TagPattern is built on every call; this is the cost that a SequenceLookupScope
    // spares repeated look-ups.
    return TagPattern(pattern).fits(tag);
}

namespace
{
// The scope that serves this thread, or null. Only an outermost scope sets it and clears it.
thread_local SequenceLookupScope* activeLookupScope = nullptr;
} // namespace

SequenceLookupScope::SequenceLookupScope(const DocumentSchema* schema) noexcept : schema(schema)
{
    // A scope for a null schema, or one opened while another is active, stays passive: it serves
    // nothing, and its destructor leaves the pointer alone.
    if (schema != nullptr && activeLookupScope == nullptr)
    {
        activeLookupScope = this;
        outermost = true;
    }
}

SequenceLookupScope::~SequenceLookupScope()
{
    if (outermost)
    {
        // Only the scope that set the pointer clears it, so an inner scope ending never switches
        // off the outer one.
        activeLookupScope = nullptr;
    }
}

const std::vector<SequenceLookupScope::PatternKey>* SequenceLookupScope::patternKeys(const DocumentSchema& schema)
{
    SequenceLookupScope* scope = activeLookupScope;
    // A scope built for another schema object does not serve this one, and the caller then uses
    // the search without a cache.
    if (scope == nullptr || scope->schema != &schema)
    {
        return nullptr;
    }
    // The keys are listed once per scope, at the first need. They keep map order, so the first one
    // that fits is the same entry the uncached loop would pick.
    if (!scope->listed)
    {
        for (auto entry = schema.begin(); entry != schema.end(); ++entry)
        {
            if (!isLiteralTagPattern(entry->first))
            {
                // entry is an iterator into the schema and stays valid only while the schema is
                // unchanged.
                scope->keys.push_back(PatternKey { TagPattern(entry->first), entry });
            }
        }
        scope->listed = true;
    }
    return &scope->keys;
}

const std::vector<TagPattern>* SequenceLookupScope::elementPatterns(const DocumentSchema& schema,
                                                                    const SequenceSchema& sequence)
{
    SequenceLookupScope* scope = activeLookupScope;
    if (scope == nullptr || scope->schema != &schema)
    {
        return nullptr;
    }
    // A document has a few dozen kinds of composite; the last one asked for is asked again most.
    auto& lists = scope->elements;
    for (auto list = lists.rbegin(); list != lists.rend(); ++list)
    {
        // Sequences are told apart by their address, so a list is reused only for the same
        // sequence object.
        if (list->first == &sequence)
        {
            return list->second.get();
        }
    }
    auto patterns = std::make_unique<std::vector<TagPattern>>();
    patterns->reserve(sequence.size());
    for (const SchemaElementSpec& element : sequence)
    {
        patterns->emplace_back(element.tag);
    }
    // Held apart from the list, which grows while the writer still reads those asked for before.
    lists.emplace_back(&sequence, std::move(patterns));
    return lists.back().second.get();
}

const SequenceSchema* findSequenceSchema(const DocumentSchema& schema, const std::string& compositeTag)
{
    // The exact key is tried first, since a literal tag needs no pattern work.
    auto exact = schema.find(compositeTag);
    if (exact == schema.end())
    {
        // With a serving scope, only the cached pattern keys are tried, and if none fits the
        // look-up ends with null.
        if (const auto* patterns = SequenceLookupScope::patternKeys(schema))
        {
            for (const auto& key : *patterns)
            {
                if (key.pattern.fits(compositeTag))
                {
                    return key.entry->second.get();
                }
            }
            return nullptr;
        }
        // Without a scope, every key is visited in map order and a pattern is built for each key
        // on each look-up.
        for (auto entry = schema.begin(); entry != schema.end(); ++entry)
        {
            // A key of tag characters only matches itself, and that was looked up above.
            if (!isLiteralTagPattern(entry->first) && tagFitsPattern(compositeTag, entry->first))
            {
                exact = entry;
                break;
            }
        }
    }
    if (exact == schema.end())
    {
        return nullptr;
    }
    // An entry whose shared pointer is empty gives null here.
    return exact->second.get();
}

const DocumentSchema* processDocumentSchema()
{
    return processSchemaHolder().get();
}

void installDocumentSchema(std::unique_ptr<DocumentSchema> schema)
{
    // Null becomes an empty schema, so readers of processDocumentSchema need no null check.
    if (!schema)
    {
        schema = std::make_unique<DocumentSchema>();
    }
    // The previous schema is destroyed here. Pointers taken from processDocumentSchema before this
    // call, and scopes opened on the old schema, no longer refer to a live schema.
    processSchemaHolder() = std::move(schema);
}
} // namespace kvdoc
