/*
 * Gives every item kind its shared base behaviour: item memory comes from the item pool, tags are
 * checked against the tag rule, and kinds without their own byte methods get a keSystemError 302.
 * Hashing and encryption both read the item's value bytes through getValueBytes or a cheaper view,
 * and any temporary copy is wiped once used. Writing a whole item goes through the process-wide
 * itemWriter, which must be installed before serializeItem is called.
 */
#include "model/items/Item.h"

#include "model/base/Utf8Codec.h"
#include "model/base/keException.h"
#include "model/items/BinaryItem.h"
#include "model/items/ChildKeys.h"
#include "model/items/CompositeItem.h"
#include "model/items/EncryptedItem.h"
#include "model/items/ItemPool.h"
#include "model/items/PlainTextUse.h"
#include "model/items/ValueDigest.h"
#include "model/items/WritePlan.h"
#include "security/crypto/HashAlgorithm.h"
#include "security/crypto/SecureWipe.h"

#include <typeinfo>

namespace kvdoc
{
// Process-wide and null until installed; serializeItem checks itemWriter before calling it.
ItemReaderFunction itemReader = nullptr;
ItemWriterFunction itemWriter = nullptr;

namespace
{
const char* const abstractBaseFormat = "item with Tag '%s' of class '%s' is an abstract base class that cannot provide "
                                       "an implementation for the member function '%s(...)'";

// Letters and digits only: the characters allowed at both ends of a tag, while '_' and '%' may
// stand only inside.
bool isTagEdgeCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9');
}
} // namespace

// For example, "a_1" and "R%01" pass, "_a" fails at its front, "a%" fails at its back, and "x"
// fails the two-character minimum.
bool isValidTag(const std::string& text)
{
    // The rule [a-zA-Z0-9][a-zA-Z0-9_%]*[a-zA-Z0-9], checked by hand: every
    // item read or built passes here.
    if (text.size() < 2 || !isTagEdgeCharacter(text.front()) || !isTagEdgeCharacter(text.back()))
    {
        return false;
    }
    for (char character : text)
    {
        if (!isTagEdgeCharacter(character) && character != '_' && character != '%')
        {
            return false;
        }
    }
    return true;
}

// The size is the full size of the derived object, and sized delete passes the same size back, so
// the pool returns the block to the size class it came from.
void* Item::operator new(std::size_t size)
{
    return ItemPool::allocate(size);
}

void Item::operator delete(void* block, std::size_t size) noexcept
{
    ItemPool::release(block, size);
}

Item::Item() : decryptedPlainText(false), heldAsChild(false), keyKept(false) {}

// The copy is not yet any composite's child, so both child flags start false; marker keeps its
// default '~'.
Item::Item(const Item& other)
    : tag(other.tag), representation(other.representation), decryptedPlainText(other.decryptedPlainText),
      heldAsChild(false), keyKept(false)
{
}

// keyKept means ChildKeys still holds this item's old key, which must go when the item does.
Item::~Item()
{
    if (keyKept)
    {
        ChildKeys::forget(*this);
    }
}

std::unique_ptr<Item> Item::clone() const
{
    return nullptr;
}

int Item::valueType() const
{
    return ValueType_Item;
}

std::string Item::getValueBytes(const DocumentSchema*) const
{
    const Item* self = this;
    throw keSystemError(302, abstractBaseFormat, tag.c_str(), typeid(self).name(), "getValueBytes");
}

void Item::setValueBytes(std::istream&, std::uint32_t)
{
    Item* self = this;
    throw keSystemError(302, abstractBaseFormat, tag.c_str(), typeid(self).name(), "setValueBytes");
}

void Item::setValueBytes(const std::string&)
{
    Item* self = this;
    throw keSystemError(302, abstractBaseFormat, tag.c_str(), typeid(self).name(), "setValueBytes");
}

// The base pays for a temporary string; kinds such as IntegerItem override this to write into out
// directly.
void Item::appendValueBytes(std::string& out, const DocumentSchema* schema) const
{
    out += getValueBytes(schema);
}

// Kinds whose values can exceed 64 bytes override this.
std::size_t Item::valueBytesBound() const
{
    // Dates, integers and ranges are at most 51 bytes.
    return 64;
}

const std::string* Item::heldValueBytes() const noexcept
{
    return nullptr;
}

bool Item::viewHeldValue(std::string_view& bytes) const noexcept
{
    const std::string* held = heldValueBytes();
    if (held == nullptr)
    {
        return false;
    }
    bytes = *held;
    return true;
}

const CompositeItem* Item::asComposite() const noexcept
{
    return nullptr;
}

std::size_t Item::storedBytesBound() const
{
    return storedBytesBoundOf(*this, valueBytesBound());
}

void Item::hashValue(kvinterfaces::HashAlgorithm& digest)
{
    // An encrypted item keeps '*' even after being hashed.
    if (marker != ItemMarker_Encrypted)
    {
        marker = ItemMarker_Hashed;
    }
    int result = 0;
    // Binary values are hashed straight from their view with no copy; composites go through
    // digestCompositeValue; every other kind is copied into bytes that are wiped afterwards.
    if (const auto* binary = dynamic_cast<const BinaryItem*>(this))
    {
        const std::string_view bytes = binary->valueView();
        result = digest.hashUpdate(bytes.data(), bytes.data() + bytes.size());
    }
    else if (const auto* composite = dynamic_cast<const CompositeItem*>(this))
    {
        const PlainTextUse intoDigest;
        // The bool result is mapped to 1 so that one check below covers all three paths.
        result = digestCompositeValue(*composite, digest) ? 1 : 0;
    }
    else
    {
        const PlainTextUse intoDigest;
        std::string bytes = getValueBytes(nullptr);
        result = digest.hashUpdate(bytes.data(), bytes.data() + bytes.size());
        secureWipe(bytes);
    }
    // Any result other than 1 from hashUpdate counts as a refused update.
    if (result != 1)
    {
        Item* self = this;
        throw keSystemError(301,
                            "item with Tag '%s' of class '%s' is missing an implementation for the member "
                            "function '%s(%s)'",
                            tag.c_str(), typeid(self).name(), "hashValue", "...");
    }
}

std::string Item::encryptValue(kvinterfaces::EncryptionAlgorithm& cipher) const
{
    const PlainTextUse intoCipher;
    std::string bytes = getValueBytes(nullptr);
    std::string out;
    // The catch wipes the plain bytes before rethrowing, so they are cleared on failure as well as
    // on success.
    try
    {
        encryptItemBytes(cipher, tag, bytes, out);
    }
    catch (...)
    {
        secureWipe(bytes);
        throw;
    }
    secureWipe(bytes);
    return out;
}

void Item::setTag(const std::string& newTag)
{
    if (!isValidTag(newTag))
    {
        throw keInvalidOperation(1,
                                 "item::setTag() got invalid tag value '%s'. Tag must be minimum one char from the "
                                 "subset [a-zA-Z0-9_%%], not starting and not ending in a '%%' or '_'",
                                 newTag.c_str());
    }
    // Runs only after validation, so an invalid tag leaves both the key record and the tag
    // unchanged; the old key is kept once, before the first change, while the item is a
    // composite's child.
    if (heldAsChild && !keyKept)
    {
        ChildKeys::keep(*this, tag.text());
    }
    tag = newTag;
}

std::u16string Item::getWideTag() const
{
    kvutils::wstring_convert converter;
    return converter.from_bytes(tag.text());
}

void Item::markDecryptedPlainText()
{
    decryptedPlainText = true;
}

std::string serializeItem(const Item& item, const DocumentSchema* schema)
{
    // A writer missing at this point means startup never installed one, which raises keSystemError
    // 301 instead of calling through null.
    if (itemWriter == nullptr)
    {
        throw keSystemError(301,
                            "item with Tag '%s' of class '%s' is missing an implementation for the member "
                            "function '%s(%s)'",
                            item.getTag().c_str(), "kvdoc::Item", "serializeItem", "itemWriter");
    }
    return itemWriter(item, schema);
}
} // namespace kvdoc
