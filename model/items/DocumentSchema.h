#pragma once

#include "model/items/TagPattern.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvdoc
{
/** One element of a sequence schema: a tag or tag pattern (matched against a whole tag) and its bounds. */
struct SchemaElementSpec
{
    std::string tag;
    std::int32_t minOcc = 0;
    std::int32_t maxOcc = 0;
};

/** The maxOcc that means no upper bound. */
constexpr std::int32_t unboundedOccurrences = 2147483647;

/** The ordered children that one kind of composite may hold; never changed once built. */
using SequenceSchema = std::vector<SchemaElementSpec>;

/**
    From a composite's tag (or a pattern of tags) to its sequence schema,
    ordered by the keys' bytes. Consulted only when composites are written.
*/
using DocumentSchema = std::map<std::string, std::shared_ptr<const SequenceSchema>>;

/**
    The entry (key, new list) made from a run of specs ended by one whose tag
    is empty; the end entry's counts are ignored.
*/
std::pair<std::string, std::shared_ptr<const SequenceSchema>> addSchemaEntry(const std::string& key,
                                                                             const SchemaElementSpec* specs);

/** The table of the document, the accept/refuse container and the work command (37 keys). */
std::unique_ptr<DocumentSchema> buildDocumentSchema();

/**
    The sequence schema of a composite tagged compositeTag: the entry whose
    key equals the tag, else the first key (in key order) that matches the
    whole tag as a pattern. Null when none does or the entry holds no list.
*/
const SequenceSchema* findSequenceSchema(const DocumentSchema& schema, const std::string& compositeTag);

/**
    While one lives on a thread, findSequenceSchema on its schema tries,
    after the exact key, only the keys that are patterns, and the writer
    tries each sequence's elements, every pattern told apart once at the
    first need instead of at every look-up. A scope opened inside another
    leaves the outer one in charge; the schema must outlive the scope
    unchanged.
*/
class SequenceLookupScope
{
public:
    /** A pattern key, told apart, and its entry. */
    struct PatternKey
    {
        TagPattern pattern;
        DocumentSchema::const_iterator entry;
    };

    explicit SequenceLookupScope(const DocumentSchema* schema) noexcept;
    ~SequenceLookupScope();
    SequenceLookupScope(const SequenceLookupScope&) = delete;
    SequenceLookupScope& operator=(const SequenceLookupScope&) = delete;

    /** The pattern keys of schema in key order, or null when no scope on this thread serves that schema. */
    static const std::vector<PatternKey>* patternKeys(const DocumentSchema& schema);

    /**
        The element patterns of a sequence of schema, one per element in
        order, or null when no scope on this thread serves that schema.
    */
    static const std::vector<TagPattern>* elementPatterns(const DocumentSchema& schema, const SequenceSchema& sequence);

private:
    const DocumentSchema* schema = nullptr;
    std::vector<PatternKey> keys;
    std::vector<std::pair<const SequenceSchema*, std::unique_ptr<const std::vector<TagPattern>>>> elements;
    bool listed = false;
    bool outermost = false;
};

/**
    True when a schema key or element pattern can only match the identical
    tag (it holds nothing but tag characters), so it is compared as text.
*/
bool isLiteralTagPattern(const std::string& pattern);

/** True when a child's whole tag fits an element's tag pattern. */
bool tagFitsPattern(const std::string& tag, const std::string& pattern);

/**
    The process-wide schema: empty from program start until the service
    factory installs the built one. Installed once on the message thread
    before any other thread reads it; never null.
*/
const DocumentSchema* processDocumentSchema();

/** Replaces the process-wide schema (null installs an empty one), destroying the one before. */
void installDocumentSchema(std::unique_ptr<DocumentSchema> schema);
} // namespace kvdoc
