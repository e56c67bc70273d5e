/*
 * Loads working trees from bytes, finds the holder's token and typed children in them, and writes
 * them back. Writing comes last: the body's cipher text is taken out only after serialization, and
 * its memory is then handed over for reuse. StoredFormRoom fills the output buffer on a second
 * thread while the caller works, and its serialize must run only once, since the future's value
 * can be taken once. The remaining helpers turn banners, cells and enumeration texts into display
 * values.
 */
#include "services/signer/SignerWorkingTree.h"

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/LargeBuffer.h"
#include "model/base/Utf8Codec.h"
#include "services/parser/UserIdentity.h"

namespace kvservice
{
namespace
{
// No document uses this tag: a child renamed to it is the only one a query for it reaches.
const char* const removalTag = "Signer_ChildBeingRemoved";
} // namespace

std::unique_ptr<kvdoc::Tarnil> loadWorkingTree(const std::string& bytes)
{
    auto tree = std::make_unique<kvdoc::Tarnil>();
    tree->setValueBytes(bytes);
    return tree;
}

std::unique_ptr<kvdoc::Tarnil> loadWorkingTreeViewing(const std::string& bytes)
{
    auto tree = std::make_unique<kvdoc::Tarnil>();
    tree->setValueBytesViewing(bytes);
    return tree;
}

std::string serializeWorkingTree(kvdoc::Tarnil& tree)
{
    std::string bytes;
    tree.serialize(bytes);
    // The body is taken only after serialize has written it into bytes; taking it before would
    // leave it out of the stored form.
    kvdoc::keepForReuse(takeEncryptedBody(tree));
    return bytes;
}

std::size_t storedFormBound(std::size_t bytes, std::initializer_list<std::size_t> textLengths)
{
    // Each 16-bit unit of a text takes at most three bytes; signatures, tokens and records stay far below this.
    constexpr std::size_t smallItems = 64 * 1024;
    // For example, 1,000,000 bytes with texts of 10 and 20 units give 1,000,000 + 65,536 + 90 =
    // 1,065,626.
    std::size_t size = bytes + smallItems;
    for (const std::size_t length : textLengths)
        size += 3 * length;
    return size;
}

StoredFormRoom::StoredFormRoom(std::size_t bytes, std::initializer_list<std::size_t> textLengths)
{
    const std::size_t size = storedFormBound(bytes, textLengths);
    // The buffer is made ready on its own thread; the size is captured by value, so the lambda
    // does not depend on this call's frame.
    room = std::async(std::launch::async, [size] { return kvdoc::touchedLargeBuffer(size); });
}

std::string StoredFormRoom::serialize(kvdoc::Tarnil& tree)
{
    // Blocks until the buffer thread has finished; the buffer is used as the starting storage of
    // the stored form.
    std::string bytes = room.get();
    tree.serialize(bytes);
    kvdoc::keepForReuse(takeEncryptedBody(tree));
    return bytes;
}

kvdoc::CompositeItem* findHolderToken(kvdoc::CompositeItem& tree, const std::u16string& userId)
{
    // Local tokens are searched before recipient tokens, and the first owner match wins.
    for (const char* tag : { "Local%Token", "Rcp%Token" })
    {
        for (kvdoc::CompositeItem* token : compositeChildren(tree, tag))
        {
            if (isSameUser(token->getText("Owner"), userId))
                return token;
        }
    }
    return nullptr;
}

std::string holderTokenPathText(const std::u16string& userId)
{
    return "(Local|Rcp)%Token[Owner==" + kvutils::toUtf8(userId) + "]";
}

std::vector<kvdoc::CompositeItem*> compositeChildren(const kvdoc::CompositeItem& parent, const std::string& tag)
{
    std::vector<kvdoc::CompositeItem*> found;
    const auto range = parent.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
    {
        if (auto* composite = dynamic_cast<kvdoc::CompositeItem*>(child->second.get()))
            found.push_back(composite);
    }
    return found;
}

const kvdoc::EncryptedItem* encryptedBinaryChild(const kvdoc::CompositeItem& parent, const std::string& tag)
{
    if (!parent.contains(tag))
        return nullptr;
    const auto* encrypted = dynamic_cast<const kvdoc::EncryptedItem*>(&parent.findChild(tag));
    if (encrypted == nullptr || encrypted->marker != kvdoc::ItemMarker_Encrypted ||
        encrypted->valueType() != kvdoc::ValueType_Binary)
        return nullptr;
    return encrypted;
}

std::string takeEncryptedBody(kvdoc::Tarnil& tree)
{
    std::string bytes;
    const auto contents = compositeChildren(tree, "Doc%Content");
    // Only the first content and its first main part are looked at.
    const auto mainParts = contents.empty() ? contents : compositeChildren(*contents.front(), "MainPart");
    if (!mainParts.empty() && encryptedBinaryChild(*mainParts.front(), "Body") != nullptr)
    {
        auto& body = static_cast<kvdoc::EncryptedItem&>(mainParts.front()->findChild("Body"));
        // A body that views the bytes the tree was read from is emptied rather than moved out,
        // since that memory belongs to the caller.
        if (body.viewsLentBytes())
            body.setValueBytes(std::string());
        else
            bytes.swap(body.value);
    }
    return bytes;
}

std::unique_ptr<kvdoc::CompositeItem> cloneComposite(const kvdoc::CompositeItem& source)
{
    std::unique_ptr<kvdoc::Item> copy = source.clone();
    // Relies on a composite's clone being a composite; the cast does no check.
    return std::unique_ptr<kvdoc::CompositeItem>(static_cast<kvdoc::CompositeItem*>(copy.release()));
}

void removeChild(kvdoc::CompositeItem& parent, kvdoc::Item& child)
{
    // A composite offers removal only by query; the child is renamed so that
    // the query reaches it alone and none of its siblings with the same tag.
    child.setTag(removalTag);
    parent.removeAll(removalTag);
}

std::u16string signatureTypeOfBanner(const std::string& banner)
{
    kvutils::Banner bytes;
    bytes.assign(banner);
    const int code = kvutils::codeField12(bytes);
    // A code field of zero gives the civil type, and any other value gives the functional type.
    return kvdoc::signatureTypeNames[code == 0 ? kvdoc::SignatureType_Civil : kvdoc::SignatureType_Functional];
}

std::u16string bannerTextOf(const std::string& banner)
{
    kvutils::Banner bytes;
    bytes.assign(banner);
    return kvutils::formatBannerW(bytes);
}

std::u16string fullCellReference(const kvdoc::CompositeItem& cell)
{
    // For example, ParentCell "1.2" with Sequence 3 gives "1.2.3"; an empty ParentCell gives "3".
    std::u16string reference = kvutils::fromUtf8(cell.getPath("ParentCell"));
    if (!reference.empty())
        reference += u".";
    return reference + kvutils::fromUtf8(kvutils::toString(cell.getInteger("Sequence")));
}

int enumerationValue(const std::u16string& text)
{
    // Only the first unit counts and nothing checks that it is a digit: "12" gives 1, and "a"
    // gives 49.
    return text.empty() ? 0 : static_cast<int>(text[0]) - '0';
}
} // namespace kvservice
