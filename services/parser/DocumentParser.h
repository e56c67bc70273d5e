#pragma once

#include "model/base/LibraryExport.h"
#include "services/interfaces/IDocumentParser.h"

#include <memory>
#include <string>

// { program only: left out of the document library's installed header
namespace kvdoc
{
class CompositeItem;
class Item;
} // namespace kvdoc
// } program only

namespace kvservice
{
/**
    The document parser, also exported to other programs: it reads plain
    items only (never decrypts, verifies or changes anything) and keeps no
    state, so one instance serves every thread.

    Parsing summarises a document text for one user. Comparing orders two
    copies by their identifiers, states and version stamps. Merging builds
    one document from two copies: the content of the first, the newer of
    each part that exists once, every signature and token of both with the
    newer of two that stand for the same thing.

    Values taken from documents never become part of a path: queries get
    them as bound values.

    The members marked TARNIL_EXPORT are what the document library offers
    other programs, with the class's type information (for dynamic_cast and
    checked calls through the interface); its first parser installs the item
    format when none is. The library starts no thread: what it keeps of a
    large buffer for reuse goes back to the system at its next large buffer
    once left idle for a minute.
*/
class TARNIL_EXPORT DocumentParser : public kvinterfaces::IDocumentParser
{
public:
    TARNIL_EXPORT DocumentParser();
    TARNIL_EXPORT ~DocumentParser() override;

    /**
        keCorruptedDocument 202-207 for text that is not an item sequence,
        112 for a signature without "Signatory", an addressee without
        "CommunicationAddress" or a document with neither a delivery notice
        nor a service order, 111 for an item of another kind where a part
        is read; model failures while display texts are built propagate.
    */
    TARNIL_EXPORT std::shared_ptr<kvinterfaces::DocumentCopy> parseDocumentCopy(const std::string& documentText,
                                                                                std::u16string userId) override;

    /** Undecidable when either copy is missing. */
    TARNIL_EXPORT kvinterfaces::DocumentComparison
    compareDocumentCopies(const std::shared_ptr<const kvinterfaces::DocumentCopy>& first,
                          const std::shared_ptr<const kvinterfaces::DocumentCopy>& second) override;

    TARNIL_EXPORT kvinterfaces::DocumentComparison compareDocumentCopies(const std::string& firstText,
                                                                         const std::string& secondText) override;

    /**
        keInvalidOperation 6 when the copies carry different pre-submission
        ids, submission ids or copy numbers; keCorruptedDocument 112 when
        the first text has no content or a part that both copies hold lacks
        its version tag; reading failures as for parsing. A merge that
        changes nothing gives firstText's own bytes.
    */
    TARNIL_EXPORT void mergeDocumentCopies(const std::string& firstText, const std::string& secondText,
                                           std::string& output) override;

    // { program only: left out of the document library's installed header
    /**
        The directory entry of a person-bearing item (a signatory, a sender,
        an addressee), or null for a bare person item or one without a
        person that is not an addressee. keInvalidOperation 2 when the item
        gives no address.
    */
    TARNIL_INTERNAL static std::shared_ptr<kvinterfaces::DirectoryEntry>
    makeDirectoryEntry(const kvdoc::CompositeItem& item);

    /**
        The merge's rule for a part that exists once: a copy of the first
        match of path in first or second, whichever has the newer version
        tag (first on a tie, or the only one that has it), or null when
        neither has it. choice is 1 (first only), -1 (second only), 0
        (neither) or the version tag comparison of first with second.
        keCorruptedDocument 112 when both have the part and either lacks its
        version tag.
    */
    TARNIL_INTERNAL static std::unique_ptr<kvdoc::Item>
    keepNewerItem(kvdoc::CompositeItem& first, kvdoc::CompositeItem& second, const std::string& path, int& choice);
    // } program only
};
} // namespace kvservice
