#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/ChildList.h"
#include "model/items/Item.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kvdoc
{
class BinaryItem;

/** The children of a composite, in child order (see ChildList). */
using ChildMap = ChildList;

/** A position in a composite's children; valid until that child is removed or its composite destroyed. */
using ChildPosition = ChildMap::iterator;

/** A run of children (first, end) of one composite, as selectAll delivers it. */
using PositionPair = std::pair<ChildPosition, ChildPosition>;

/**
    Values bound to the placeholders "$1", "$2", ... of a path: a predicate
    "[Owner==$1]" compares the Owner value with the first value byte for
    byte. A bound value is never read as path, predicate or pattern text,
    so this is how a query takes a value from a document, the portal or
    the user. Placeholders work with "==" and "!=" only.
*/
using PathValues = std::vector<std::string>;

/**
    The inner node of every item tree: an item whose value is its children,
    which it owns. Without a schema it writes its children in child order;
    with the document schema, in the order of its sequence schema, checking
    how many children each element matches (keSchemaViolation 208, 209).
    It reads and writes children only through itemReader and itemWriter.

    Paths are '/'-separated steps, each a tag pattern (a regular expression
    matched against a child's whole tag) with an optional predicate
    "[pathspec==literal]", "[pathspec!=literal]", "[pathspec=~regex]" or
    "[pathspec!~regex]" ("." is the child itself). Paths and patterns are
    program constants: outside values go in as PathValues, never into the
    path text.
*/
class CompositeItem : public Item
{
public:
    CompositeItem();
    explicit CompositeItem(const char* tag);
    explicit CompositeItem(const std::string& tag);
    ~CompositeItem() override;

    /** A plain composite with the same tag and representation, marker '~' and clones of the children. */
    std::unique_ptr<Item> clone() const override;
    int valueType() const override { return ValueType_Composite; }

    /** The children in the item byte format: in schema order when the schema has a list for this tag. */
    std::string getValueBytes(const DocumentSchema* schema) const override;
    void appendValueBytes(std::string& out, const DocumentSchema* schema) const override;
    std::size_t valueBytesBound() const override;
    const CompositeItem* asComposite() const noexcept override { return this; }
    using Item::asComposite;

    /** Deletes the children, then reads items until the bytes are used up. */
    void setValueBytes(const std::string& bytes) override;

    /**
        As setValueBytes, but binary values from BinaryItem::smallestLentValue
        on stay views of bytes instead of copies: the caller keeps bytes
        alive and unchanged for as long as the children live.
    */
    void setValueBytesViewing(const std::string& bytes);

    /** Deletes the children, then reads whole items until start + length (or the end) is reached. */
    void setValueBytes(std::istream& stream, std::uint32_t length) override;

    void markDecryptedPlainText() override;

    /** Adds the item under its tag, after the children with that tag; null is ignored. Takes ownership. */
    CompositeItem& addChild(Item* item);
    CompositeItem& addChild(std::unique_ptr<Item> item);

    /** Adds a clone of the item. */
    CompositeItem& addClone(const Item& item);

    bool contains(const std::string& childTag) const;

    /** The first child with the tag; a missing tag raises keCorruptedDocument 112. */
    Item& findChild(const std::string& childTag) const;

    std::int32_t count(const std::string& childTag) const;

    // Digests and encryption of one child (the first with the tag).

    /** hashValue of the first child with the tag; nothing when there is none. */
    void hashChild(kvinterfaces::HashAlgorithm& digest, const std::string& childTag);

    /**
        Replaces the first child with the tag by its encryption.
        keCorruptedDocument 112 without such a child, keSecurityBreach 602
        when it is already encrypted; a cipher failure leaves the child.
    */
    void encryptChild(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& childTag);

    /**
        Replaces the first child with the tag, which must be encrypted, by
        the decrypted item of the kind it had (112 without it, 603 when it
        is not encrypted, 605 for an unknown kind).

        WARNING: the tree then holds plain text. The decrypted item is
        marked (holdsDecryptedPlainText) and the item writer refuses it with
        keSecurityBreach 605, so this tree can no longer be written, hashed
        as a whole or sent; encrypt the child again first, or work on a
        copy that is thrown away.
    */
    void decryptChild(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& childTag);

    /**
        The first child with the tag, which must be encrypted, decrypted into
        a new binary item (marked as plain text); the tree is not changed.
        112 without such a child, 603 when it is not encrypted.
    */
    std::shared_ptr<BinaryItem> getDecrypted(kvinterfaces::EncryptionAlgorithm& cipher, const std::string& childTag);

    // Path queries.

    /**
        Writes into out the first run of consecutive children that the path
        reaches (depth-first, child order) and returns its length, 0 when
        nothing matches. keInvalidPath 220, 221, 223.
    */
    std::int32_t selectAll(PositionPair& out, const std::string& path);
    std::int32_t selectAll(PositionPair& out, const std::string& path, const PathValues& values);

    /** Moves every child out in child order, without copying them; the composite is left empty. */
    std::vector<std::unique_ptr<Item>> releaseChildren();

    /** Removes and destroys every child that the path reaches; returns how many. */
    std::int32_t removeAll(const std::string& path);
    std::int32_t removeAll(const std::string& path, const PathValues& values);

    /** True when the child at position satisfies the predicate (with its brackets; empty is true). */
    bool matchPredicate(const std::string& predicate, ChildPosition position);
    bool matchPredicate(const std::string& predicate, ChildPosition position, const PathValues& values);

    /**
        The first item that the path reaches, as Kind (CompositeItem,
        IntegerItem or TextItem); the composite keeps it. keInvalidPath 222
        when nothing matches, keSystemError 213 when it is of another kind.
    */
    template <class Kind> Kind* getSingle(const std::string& path) { return getSingle<Kind>(path, PathValues()); }

    template <class Kind> Kind* getSingle(const std::string& path, const PathValues& values)
    {
        Item* found = findSingle(path, values);
        auto* typed = dynamic_cast<Kind*>(found);
        if (typed == nullptr)
        {
            raiseSingleOfOtherKind(typeid(Kind).name(), path);
        }
        return typed;
    }

    // Exact-tag accessors: the first child with the tag, compared whole.

    /** The value of an IntegerItem; 0 when absent or of another kind. */
    std::int32_t getInteger(const std::string& childTag) const;
    /** The value of a PathItem; empty when absent or of another kind. */
    std::string getPath(const std::string& childTag) const;
    /** The value of a DateTimeItem; the null value when absent or of another kind. */
    kvutils::GeoDateTime getDateTime(const std::string& childTag) const;
    /** The bytes of a BinaryItem; empty when absent or of another kind. */
    std::string getBinary(const std::string& childTag) const;
    /** The text of a TextItem; empty when absent or of another kind. */
    std::u16string getText(const std::string& childTag) const;

    /**
        The first child with the tag as Kind: std::bad_cast for another kind,
        keCorruptedDocument 112 when no child has the tag.
    */
    template <class Kind> Kind& getChildAs(const std::string& childTag) const
    {
        return dynamic_cast<Kind&>(findChild(childTag));
    }

    const ChildMap& getChildren() const noexcept { return children; }

    /** The run kept in selection. */
    ChildPosition matchListBegin() const { return selection.first; }
    ChildPosition matchListEnd() const { return selection.second; }

    /**
        Where callers keep the result of a path query (pass it as selectAll's
        output); the composite never reads it. Null positions until then;
        not copied by clone.
    */
    PositionPair selection {};

protected:
    CompositeItem(const CompositeItem& other);

private:
    friend class PathQuery;

    void readValueFrom(const std::string& bytes, bool viewLargeValues);

    Item* findSingle(const std::string& path, const PathValues& values);
    [[noreturn]] void raiseSingleOfOtherKind(const char* expectedType, const std::string& path) const;
    ChildMap::const_iterator firstWithTag(const std::string& childTag) const;
    ChildPosition firstWithTagOrFail(const std::string& childTag);
    /** Writes the children as the sequence schema orders them, checking how many fit each element. */
    void writeInSequence(std::string& out, const DocumentSchema& schema, const SequenceSchema& sequence) const;
    void replaceChild(ChildPosition position, std::unique_ptr<Item> replacement);

    ChildMap children;
};

/** The item at a position inside a run as a composite, or null for another kind. */
CompositeItem* matchAsComposite(ChildPosition position);
} // namespace kvdoc

namespace kvutils
{
/** Decimal text of value, with a leading '-' when negative. */
std::string toString(std::int32_t value);
} // namespace kvutils
