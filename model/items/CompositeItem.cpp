/*
 * Serializes, parses and queries the children of a composite item. Without a sequence schema for
 * the tag, appendValueBytes writes the children in child order through writeChild. With one,
 * writeInSequence groups the children by the first schema element whose pattern fits their tag,
 * checks minOcc and maxOcc and that every child was matched, and cuts its partial output on
 * failure. Reading empties the children, then readChildrenInto appends items unordered until the
 * reader returns null, the bytes end or a length limit passes; OrderRestorer puts them into child
 * order even when reading throws. Path queries, removal and predicates go to PathQuery; the typed
 * accessors read the first child with an exact tag.
 */
#include "model/items/CompositeItem.h"

#include "model/base/LargeBuffer.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/ByteViewStreamBuffer.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "model/items/PathItem.h"
#include "model/items/PathQuery.h"
#include "model/items/StreamReading.h"
#include "model/items/TextItem.h"
#include "model/items/WritePlan.h"

#include <vector>

namespace kvdoc
{
namespace
{
// The four %s fields are filled with the parent's tag, the class name, the member that needed the
// hook, and the name of the missing hook.
const char* const missingImplementationFormat =
    "item with Tag '%s' of class '%s' is missing an implementation for the member function '%s(%s)'";

// When itemWriter is binarySerializerOut, the child is appended straight into out instead of
// through the string the hook returns; a null hook raises keSystemError 301 naming getValueBytes.
void writeChild(std::string& out, const Item& child, const DocumentSchema* schema, const std::string& parentTag)
{
    if (itemWriter == &binarySerializerOut)
    {
        appendSerializedItem(out, child, schema);
        return;
    }
    if (itemWriter == nullptr)
    {
        throw keSystemError(301, missingImplementationFormat, parentTag.c_str(), "kvdoc::CompositeItem",
                            "getValueBytes", "itemWriter");
    }
    out += itemWriter(child, schema);
}

// A null itemReader raises 301; otherwise the reader's result is passed on unchanged, and a null
// result tells readChildrenInto that no further child follows.
std::unique_ptr<Item> readChild(std::istream& stream, const std::string& parentTag)
{
    if (itemReader == nullptr)
    {
        throw keSystemError(301, missingImplementationFormat, parentTag.c_str(), "kvdoc::CompositeItem",
                            "setValueBytes", "itemReader");
    }
    return itemReader(stream);
}

/** Children are read in file order and put in child order once, also when reading fails. */
class OrderRestorer
{
public:
    explicit OrderRestorer(ChildList& list) : children(list) {}
    // restoreOrder runs on every exit from the reading scope, so a reader exception still leaves
    // the children in child order and never in file order.
    ~OrderRestorer() { children.restoreOrder(); }
    OrderRestorer(const OrderRestorer&) = delete;
    OrderRestorer& operator=(const OrderRestorer&) = delete;

private:
    ChildList& children;
};

// sgetc peeks without consuming, so the next child's first byte stays in the stream; a stream
// without a buffer counts as ended.
bool atEnd(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    return buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof();
}

/** Reads children into the list, in file order, until none comes, the stream ends or pastLimit says so. */
template <typename PastLimit>
void readChildrenInto(ChildList& children, std::istream& stream, const std::string& parentTag, PastLimit pastLimit)
{
    // The end and limit checks come after the append, so even empty input costs one readChild
    // call, and a child that the reader produced is always kept.
    for (;;)
    {
        std::unique_ptr<Item> child = readChild(stream, parentTag);
        if (!child)
            break;
        children.appendUnordered(std::move(child));
        if (atEnd(stream) || pastLimit())
            break;
    }
}

/** The value of the child found when it is of that kind; the kind's empty value when it is not, or none was found. */
template <typename Kind>
auto childValueOfKind(ChildMap::const_iterator found, ChildMap::const_iterator end) -> decltype(Kind::value)
{
    // A child of another kind counts as absent: getInteger on a tag held by a TextItem returns 0,
    // not an error.
    const auto* item = found != end ? dynamic_cast<const Kind*>(found->second.get()) : nullptr;
    return item != nullptr ? item->value : decltype(Kind::value)();
}
} // namespace

CompositeItem::CompositeItem() = default;

// A null tag becomes the empty tag instead of constructing a std::string from null.
CompositeItem::CompositeItem(const char* tag) : CompositeItem(std::string(tag != nullptr ? tag : "")) {}

CompositeItem::CompositeItem(const std::string& tag)
{
    setTag(tag);
}

// Children are cloned and appended under their original keys, so child order is kept; a clone that
// comes back null is dropped. The default member initializer leaves selection null, so it is not
// copied.
CompositeItem::CompositeItem(const CompositeItem& other) : Item(other)
{
    for (const auto& child : other.children)
    {
        if (auto copy = child.second->clone())
        {
            children.appendWithKey(std::move(copy), child.first);
        }
    }
}

CompositeItem::~CompositeItem() = default;

std::unique_ptr<Item> CompositeItem::clone() const
{
    return std::unique_ptr<Item>(new CompositeItem(*this));
}

// WritePlan's size bound reserves the buffer once before appendValueBytes fills it, so large trees
// avoid repeated reallocation.
std::string CompositeItem::getValueBytes(const DocumentSchema* schema) const
{
    const WritePlan plan(*this);
    std::string out;
    reserveLargeBuffer(out, plan.sizeBound());
    appendValueBytes(out, schema);
    return out;
}

void CompositeItem::appendValueBytes(std::string& out, const DocumentSchema* schema) const
{
    const SequenceLookupScope lookups(schema);
    const SequenceSchema* sequence = schema != nullptr ? findSequenceSchema(*schema, tag) : nullptr;
    const std::size_t count = children.size();
    if (sequence == nullptr)
    {
        for (std::size_t index = 0; index < count; ++index)
        {
            writeChild(out, children.childAtIndex(index), schema, tag);
        }
        return;
    }

    // The output length is recorded so that a schema violation or writer failure cuts away this
    // composite's partial bytes before rethrowing, leaving out as the caller passed it.
    const std::size_t start = out.size();
    try
    {
        writeInSequence(out, *schema, *sequence);
    }
    catch (...)
    {
        out.resize(start);
        throw;
    }
}

void CompositeItem::writeInSequence(std::string& out, const DocumentSchema& schema,
                                    const SequenceSchema& sequence) const
{
    std::vector<TagPattern> ownPatterns;
    // When no patterns are available for this sequence, one pattern is built per element in
    // element order, so pattern index and element index stay the same.
    const std::vector<TagPattern>* patterns = SequenceLookupScope::elementPatterns(schema, sequence);
    if (patterns == nullptr)
    {
        for (const SchemaElementSpec& element : sequence)
        {
            ownPatterns.emplace_back(element.tag);
        }
        patterns = &ownPatterns;
    }

    // Each child is written and counted for the first element it fits,
    // never twice: the elements' order, and child order within each.
    const std::size_t count = children.size();
    const std::size_t elementCount = sequence.size();
    // Most composites are small: their notes stay on the stack.
    constexpr std::size_t few = 32;
    // fitted holds, for each child, the index of its element, with elementCount meaning no element
    // fits. Only counts are zeroed: every fitted entry below count is written in the first loop
    // before it is read.
    std::uint32_t fewFitted[few];
    std::vector<std::uint32_t> manyFitted(count > few ? count : 0);
    std::uint32_t* const fitted = count > few ? manyFitted.data() : fewFitted;
    std::uint32_t fewCounts[few] = {};
    std::vector<std::uint32_t> manyCounts(elementCount > few ? elementCount : 0, 0);
    std::uint32_t* const matchedCounts = elementCount > few ? manyCounts.data() : fewCounts;
    for (std::size_t index = 0; index < count; ++index)
    {
        const std::string& childTag = children.childAtIndex(index).tagText();
        // Matching is first-fit: with elements "A.*" then "AB", a child tagged "AB" is counted
        // only for "A.*", and "AB" may then fail its minOcc.
        std::size_t element = 0;
        while (element < elementCount && !(*patterns)[element].fits(childTag))
        {
            ++element;
        }
        fitted[index] = static_cast<std::uint32_t>(element);
        if (element < elementCount)
        {
            ++matchedCounts[element];
        }
    }

    // Each element scans all children, so the cost is elements times children. Its occurrence
    // limits are checked after its children are written: with maxOcc 1 and two fitting children,
    // both are written, 208 is raised, and appendValueBytes truncates the output.
    std::size_t total = 0;
    for (std::size_t element = 0; element < elementCount; ++element)
    {
        for (std::size_t index = 0; index < count; ++index)
        {
            if (fitted[index] == element)
            {
                writeChild(out, children.childAtIndex(index), &schema, tag);
            }
        }
        const SchemaElementSpec& spec = sequence[element];
        const std::uint32_t matched = matchedCounts[element];
        if (matched > static_cast<std::uint32_t>(spec.maxOcc))
        {
            throw keSchemaViolation(208,
                                    "the Composite Item '%s' contains [%u] elements matching the schema element "
                                    "spec [%s], more than the maxOcc[%u] specified in the sequence schema",
                                    tag.c_str(), matched, spec.tag.c_str(), static_cast<std::uint32_t>(spec.maxOcc));
        }
        if (matched < static_cast<std::uint32_t>(spec.minOcc))
        {
            throw keSchemaViolation(208,
                                    "the Composite Item '%s' contains [%u] elements matching the schema element "
                                    "spec [%s], less than the minOcc[%u] specified in the sequence schema",
                                    tag.c_str(), matched, spec.tag.c_str(), static_cast<std::uint32_t>(spec.minOcc));
        }
        total += matched;
    }
    // Children that fit no element are never written and never counted: with 5 children of which 4
    // fit, total is 4 and 209 reports [4] versus [5].
    if (total != count)
    {
        throw keSchemaViolation(209,
                                "the sequence schema for Composite Item '%s' is only picking [%u] elements versus "
                                "the total [%u] present in the document; all elements must be matched by the "
                                "schema",
                                tag.c_str(), static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(count));
    }
}

// The bound is the sum of each child's storedBytesBound; children are visited in child order.
std::size_t CompositeItem::valueBytesBound() const
{
    std::size_t total = 0;
    for (std::size_t index = 0; index < children.size(); ++index)
    {
        total += children.childAtIndex(index).storedBytesBound();
    }
    return total;
}

// selection is reset because its positions would point into children that are no longer held here.
std::vector<std::unique_ptr<Item>> CompositeItem::releaseChildren()
{
    selection = PositionPair();
    return children.releaseAll();
}

void CompositeItem::setValueBytes(const std::string& bytes)
{
    readValueFrom(bytes, false);
}

void CompositeItem::setValueBytesViewing(const std::string& bytes)
{
    readValueFrom(bytes, true);
}

// previous keeps the old children alive until the function returns, because bytes may be the value
// of one of them. It is destroyed last, after OrderRestorer, the stream and the buffer. With
// viewLargeValues, lendBytes lets large binary values stay views of bytes. The limit always
// answers false, so reading stops only when the reader returns null or the bytes end.
void CompositeItem::readValueFrom(const std::string& bytes, bool viewLargeValues)
{
    // The old children go only after reading: bytes may belong to one of them.
    ChildMap previous;
    previous.swap(children);
    selection = PositionPair();

    ByteViewStreamBuffer buffer(bytes);
    if (viewLargeValues)
    {
        buffer.lendBytes();
    }
    std::istream stream(&buffer);
    const OrderRestorer ordered(children);
    readChildrenInto(children, stream, tag, [] { return false; });
}

// Unlike the string form, this form clears the old children first. A zero length reads nothing,
// and start plus length is added in 64 bits so it cannot wrap.
void CompositeItem::setValueBytes(std::istream& stream, std::uint32_t length)
{
    children.clear();
    selection = PositionPair();
    if (length == 0)
    {
        return;
    }
    const std::uint64_t start = streamOffset(stream);
    const std::uint64_t limit = start + length;
    const OrderRestorer ordered(children);
    // The limit is checked only after a whole child: from offset 100 with length 10, a 15-byte
    // child ends at 115, is kept, and then stops the loop.
    readChildrenInto(children, stream, tag, [&] { return streamOffset(stream) >= limit; });
}

// The composite marks itself, then each direct child through its own virtual override, so nested
// composites are marked as well.
void CompositeItem::markDecryptedPlainText()
{
    Item::markDecryptedPlainText();
    for (const auto& child : children)
    {
        child.second->markDecryptedPlainText();
    }
}

CompositeItem& CompositeItem::addChild(Item* item)
{
    return addChild(std::unique_ptr<Item>(item));
}

// Null is dropped without an error; the result is the composite itself, so calls can be chained.
CompositeItem& CompositeItem::addChild(std::unique_ptr<Item> item)
{
    if (item)
    {
        children.insert(std::move(item));
    }
    return *this;
}

CompositeItem& CompositeItem::addClone(const Item& item)
{
    return addChild(item.clone());
}

bool CompositeItem::contains(const std::string& childTag) const
{
    return children.find(childTag) != children.end();
}

// lower_bound gives the first key not less than the tag, which may belong to the next tag, so the
// key is compared whole before it is returned.
ChildMap::const_iterator CompositeItem::firstWithTag(const std::string& childTag) const
{
    auto found = children.lower_bound(childTag);
    if (found != children.end() && found->first == childTag)
    {
        return found;
    }
    return children.end();
}

// This is the mutable counterpart of firstWithTag; a missing tag raises keCorruptedDocument 112
// with sequence number 1.
ChildPosition CompositeItem::firstWithTagOrFail(const std::string& childTag)
{
    auto found = children.lower_bound(childTag);
    if (found == children.end() || found->first != childTag)
    {
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence",
                                  childTag.c_str(), tag.c_str(), 1u);
    }
    return found;
}

Item& CompositeItem::findChild(const std::string& childTag) const
{
    auto found = firstWithTag(childTag);
    if (found == children.end())
    {
        throw keCorruptedDocument(112, "Item '%s' is missing within Composite Item [%s], '%u' in sequence",
                                  childTag.c_str(), tag.c_str(), 1u);
    }
    return *found->second;
}

std::int32_t CompositeItem::count(const std::string& childTag) const
{
    // The key count is narrowed to 32 bits signed.
    return static_cast<std::int32_t>(children.count(childTag));
}

void CompositeItem::replaceChild(ChildPosition position, std::unique_ptr<Item> replacement)
{
    children.replace(position, std::move(replacement));
}

std::int32_t CompositeItem::getInteger(const std::string& childTag) const
{
    return childValueOfKind<IntegerItem>(firstWithTag(childTag), children.end());
}

std::string CompositeItem::getPath(const std::string& childTag) const
{
    return childValueOfKind<PathItem>(firstWithTag(childTag), children.end());
}

kvutils::GeoDateTime CompositeItem::getDateTime(const std::string& childTag) const
{
    return childValueOfKind<DateTimeItem>(firstWithTag(childTag), children.end());
}

// The view is copied into a new string, so the result stays valid even when the binary value is a
// lent view.
std::string CompositeItem::getBinary(const std::string& childTag) const
{
    const auto found = firstWithTag(childTag);
    const auto* binary = found != children.end() ? dynamic_cast<const BinaryItem*>(found->second.get()) : nullptr;
    return binary != nullptr ? std::string(binary->valueView()) : std::string();
}

std::u16string CompositeItem::getText(const std::string& childTag) const
{
    return childValueOfKind<TextItem>(firstWithTag(childTag), children.end());
}

std::int32_t CompositeItem::selectAll(PositionPair& out, const std::string& path)
{
    return selectAll(out, path, PathValues());
}

std::int32_t CompositeItem::selectAll(PositionPair& out, const std::string& path, const PathValues& values)
{
    return PathQuery(values).selectAll(*this, out, path);
}

std::int32_t CompositeItem::removeAll(const std::string& path)
{
    return removeAll(path, PathValues());
}

std::int32_t CompositeItem::removeAll(const std::string& path, const PathValues& values)
{
    return PathQuery(values).removeAll(*this, path);
}

bool CompositeItem::matchPredicate(const std::string& predicate, ChildPosition position)
{
    return matchPredicate(predicate, position, PathValues());
}

bool CompositeItem::matchPredicate(const std::string& predicate, ChildPosition position, const PathValues& values)
{
    return PathQuery(values).matchPredicate(predicate, position);
}

// Any run of one or more matches is accepted, and its first position is returned; a run of three
// still gives the first item.
Item* CompositeItem::findSingle(const std::string& path, const PathValues& values)
{
    PositionPair run;
    if (selectAll(run, path, values) < 1)
    {
        throw keInvalidPath(222, "no single element found that matches the path [%s], searching from element [%s]",
                            path.c_str(), tag.c_str());
    }
    return run.first->second.get();
}

void CompositeItem::raiseSingleOfOtherKind(const char* expectedType, const std::string& path) const
{
    throw keSystemError(213, "internal error: item type [%s] expected within Composite Item '%s' at path '%s'",
                        expectedType, tag.c_str(), path.c_str());
}

// dynamic_cast gives null for children that are not composites.
CompositeItem* matchAsComposite(ChildPosition position)
{
    return dynamic_cast<CompositeItem*>(position->second.get());
}
} // namespace kvdoc

namespace kvutils
{
// std::to_string gives decimal text with a leading '-' for negatives.
std::string toString(std::int32_t value)
{
    return std::to_string(value);
}
} // namespace kvutils
