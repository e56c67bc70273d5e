#pragma once

#include "model/document/Tarnil.h"
#include "model/items/EncryptedItem.h"

#include <cstddef>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    What every operation of the signer service does with its working tree:
    read it from the caller's bytes, find the holder's token and the
    children it works on, take or drop single children, and name cells and
    signature types. Outside values (user ids, owners) reach path queries
    only as bound values.
*/

/** A fresh document filled from the bytes. */
std::unique_ptr<kvdoc::Tarnil> loadWorkingTree(const std::string& bytes);

/**
    As loadWorkingTree, but the large binary values (the body's cipher text)
    stay views of bytes rather than copies in fresh pages: bytes must outlive
    the tree unchanged.
*/
std::unique_ptr<kvdoc::Tarnil> loadWorkingTreeViewing(const std::string& bytes);

/**
    The tree's stored form. The tree's last use: its body's cipher text is
    then handed back, its memory to serve the next large buffer.
*/
std::string serializeWorkingTree(kvdoc::Tarnil& tree);

/** The most room the stored form of a tree needs that holds bytes plus texts of these lengths and a few small items. */
std::size_t storedFormBound(std::size_t bytes, std::initializer_list<std::size_t> textLengths);

/**
    Room for the stored form of a tree of about size bytes, its memory made
    ready on a second thread while the operation does its other work, so
    that writing the form spends no time on fresh pages.
*/
class StoredFormRoom
{
public:
    /** Room for bytes plus what texts of these lengths and a few small items can add to a stored form. */
    StoredFormRoom(std::size_t bytes, std::initializer_list<std::size_t> textLengths);

    /** The tree's stored form, written into the room when it is large enough; the tree's last use, as above. */
    std::string serialize(kvdoc::Tarnil& tree);

private:
    std::future<std::string> room;
};

/** The holder's token: the first "(Local|Rcp)%Token" whose "Owner" names the user (40-bit user ids); null when none. */
kvdoc::CompositeItem* findHolderToken(kvdoc::CompositeItem& tree, const std::u16string& userId);

/** The holder's token query as failure messages name it, the user id written in. */
std::string holderTokenPathText(const std::u16string& userId);

/** The composite children of parent with the tag, in child order. */
std::vector<kvdoc::CompositeItem*> compositeChildren(const kvdoc::CompositeItem& parent, const std::string& tag);

/** The first child with the tag when it holds the encrypted bytes of a binary value; null otherwise. */
const kvdoc::EncryptedItem* encryptedBinaryChild(const kvdoc::CompositeItem& parent, const std::string& tag);

/**
    The cipher text of the document's body ("Doc%Content/MainPart/Body"),
    moved out of the tree, which keeps the item with no bytes; empty when
    the body is missing or not encrypted, or was a view of the bytes the
    tree was read from (loadWorkingTreeViewing). For an operation that is done with
    the body, so that its memory can serve again (kvdoc::keepForReuse).
*/
std::string takeEncryptedBody(kvdoc::Tarnil& tree);

/** A deep copy of a composite (markers start again at '~'). */
std::unique_ptr<kvdoc::CompositeItem> cloneComposite(const kvdoc::CompositeItem& source);

/** Removes and destroys exactly this child of parent (not its siblings with the same tag). */
void removeChild(kvdoc::CompositeItem& parent, kvdoc::Item& child);

/** "2-Civil" for a banner whose 12-bit code (bytes 13 and 14) is below 0x100, else "3-Functional". */
std::u16string signatureTypeOfBanner(const std::string& banner);

/** The 39-character text of a banner; missing bytes of a short banner count as zero. */
std::u16string bannerTextOf(const std::string& banner);

/** A signing cell's reference: its "ParentCell" path, "." when that is not empty, and its "Sequence". */
std::u16string fullCellReference(const kvdoc::CompositeItem& cell);

/** A text's enumeration value: its first character minus '0', 0 for an empty text. */
int enumerationValue(const std::u16string& text);
} // namespace kvservice
