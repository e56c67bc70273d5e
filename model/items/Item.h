#pragma once

#include "model/items/DocumentSchema.h"
#include "model/items/InternedTag.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kvinterfaces
{
class HashAlgorithm;
class EncryptionAlgorithm;
} // namespace kvinterfaces

namespace kvdoc
{
class CompositeItem;

/** The value-type letters that Item::valueType() returns. */
enum ValueType : int
{
    ValueType_Item = '~',
    ValueType_Binary = 'B',
    ValueType_Composite = 'C',
    ValueType_Integer = 'I',
    ValueType_Path = 'P',
    ValueType_DateTimeRange = 'R',
    ValueType_Text = 'T',
    ValueType_DateTime = 'U'
};

/** How the item byte format encodes an item's value bytes. */
enum ByteRepresentation : int
{
    ByteRepresentation_Raw = 'B',
    ByteRepresentation_Base64 = '6',
    ByteRepresentation_Hex = 'H',
    ByteRepresentation_Escaped = 'E'
};

/** The markers of an item. */
enum ItemMarker : int
{
    ItemMarker_Plain = '~',
    ItemMarker_Hashed = '#',
    ItemMarker_Encrypted = '*'
};

/**
    A tagged value, the node of every document tree. Every item gives its
    value as bytes and takes it from bytes; the item byte format wraps those
    bytes with the tag and three letters (marker, value type, byte
    representation), and digests and encryption work on the same bytes.

    The tag always obeys the tag rule (letters, digits, '_' and '%', two
    characters at least, beginning and ending with a letter or digit).
    Copies (clone) are deep and start with the marker '~', except that an
    encrypted item's copy keeps '*'. Not thread-safe: one thread at a time
    works on a tree; another may only read items that the first leaves
    unchanged (a digest marks what it hashes, though never an encrypted item).
*/
class Item
{
public:
    Item();
    virtual ~Item();

    Item& operator=(const Item&) = delete;

    /** Items live in the item pool. */
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    /** A deep copy of the same kind, or null for the abstract base. */
    virtual std::unique_ptr<Item> clone() const;

    /** The value-type letter (ValueType). */
    virtual int valueType() const;

    /** The byte representation letter (ByteRepresentation). */
    int byteRepresentation() const noexcept { return representation; }

    /** The value as bytes; only a composite looks at the schema (null: no schema). */
    virtual std::string getValueBytes(const DocumentSchema* schema) const;

    /** Sets the value from the next length bytes of stream. */
    virtual void setValueBytes(std::istream& stream, std::uint32_t length);

    /** Sets the value from bytes. */
    virtual void setValueBytes(const std::string& bytes);

    /**
        Marks the item hashed ('#'; an encrypted item stays '*') and feeds
        its value bytes (without a schema) to an open digest. The caller
        opens and closes the digest. A refused update raises keSystemError 301.
    */
    virtual void hashValue(kvinterfaces::HashAlgorithm& digest);

    /** The value bytes (without a schema) run through the cipher; the item is not changed. */
    virtual std::string encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const;

    /**
        Appends what getValueBytes(schema) returns to out. The item writer
        uses it to write a whole tree into one buffer; a kind that overrides
        getValueBytes must keep the two in step (the base calls getValueBytes).
    */
    virtual void appendValueBytes(std::string& out, const DocumentSchema* schema) const;

    /**
        An upper estimate of the value bytes, found without writing them:
        exact for bytes held as they are written, three per 16-bit unit of
        text, a composite's children as stored, 64 for the small kinds.
    */
    virtual std::size_t valueBytesBound() const;

    /** An upper estimate of the whole item in the item byte format, from valueBytesBound. */
    std::size_t storedBytesBound() const;

    /** The value bytes when the item holds them exactly as written (raw bytes), else null. */
    virtual const std::string* heldValueBytes() const noexcept;

    /** As heldValueBytes, for a value held as its own bytes or as a view of lent ones; false when neither. */
    virtual bool viewHeldValue(std::string_view& bytes) const noexcept;

    /** The item as a composite, else null: asked of every item of a tree, where a dynamic_cast costs. */
    virtual const CompositeItem* asComposite() const noexcept;
    CompositeItem* asComposite() noexcept
    {
        return const_cast<CompositeItem*>(static_cast<const Item&>(*this).asComposite());
    }

    /** Stores the tag if it obeys the tag rule; else keInvalidOperation 1 and the old tag stays. */
    void setTag(const std::string& newTag);

    /** A copy of the tag. */
    std::string getTag() const { return tag.text(); }

    /** The tag itself, for reading it where a copy would cost: valid until the tag changes. */
    const std::string& tagText() const noexcept { return tag.text(); }

    /** The tag as wide text (tags are ASCII). */
    std::u16string getWideTag() const;

    /**
        True for an item that decryption put into a tree (or a copy of one):
        it holds recovered plain text. Such an item is never written in the
        item byte format (keSecurityBreach 605), so a decrypted tree cannot
        be stored or sent in the clear, and its value is wiped when the item
        is destroyed. Only encryption, digests and path predicates may read
        its bytes; encrypting it again gives an ordinary encrypted item.
    */
    bool holdsDecryptedPlainText() const noexcept { return decryptedPlainText; }

    /** Marks this item (and, for a composite, everything beneath it) as recovered plain text. */
    virtual void markDecryptedPlainText();

protected:
    /** For the clone of a kind: copies tag, representation and the plain-text mark; the marker starts at '~'. */
    Item(const Item& other);

    // The members are ordered to pack: a document holds millions of items.
    InternedTag tag;

private:
    // Where the item last stood among its parent's children; checked before use.
    mutable std::uint32_t childIndexHint = 0;

public:
    /** ByteRepresentation letter; 'B' by default. */
    char representation = ByteRepresentation_Raw;

    /** ItemMarker letter; '~' by default. */
    char marker = ItemMarker_Plain;

protected:
    bool decryptedPlainText : 1;

private:
    friend class ChildList;
    friend class ChildKeys;

    // A composite holds the item; its key there is kept apart once the tag changes.
    bool heldAsChild : 1;
    bool keyKept : 1;
};

/** Reads one item from a byte stream; null when only separators remain before the end. */
using ItemReaderFunction = std::unique_ptr<Item> (*)(std::istream& stream);

/** The whole item in the item byte format; the schema (or null) goes to getValueBytes. */
using ItemWriterFunction = std::string (*)(const Item& item, const DocumentSchema* schema);

/**
    The reader and writer of the item byte format through which composites
    read and write their children. Empty at process start; the service
    factory (tests: their environment) installs indentedSerializerIn and
    binarySerializerOut once, before any item is read or written.
*/
extern ItemReaderFunction itemReader;
extern ItemWriterFunction itemWriter;

/** The item in the item byte format through the installed writer. */
std::string serializeItem(const Item& item, const DocumentSchema* schema);

/** True when text obeys the tag rule. */
bool isValidTag(const std::string& text);
} // namespace kvdoc
