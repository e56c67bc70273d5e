#pragma once

#include "services/parser/DocumentComparison.h"
#include "services/parser/DocumentCopy.h"

#include <memory>
#include <string>

namespace kvinterfaces
{
/**
    Reads document texts without the card or the portal: the summary of a
    copy for one user, how two copies relate, and the merge of two copies.
    Texts go in by reference and are never changed. Failures are
    kvdoc::keException subclasses (and std::runtime_error for text that is
    not UTF-8).
*/
class IDocumentParser
{
public:
    /** A new summary of the document text for the dotted user id. */
    virtual std::shared_ptr<DocumentCopy> parseDocumentCopy(const std::string& documentText, std::u16string userId) = 0;

    /** How the first copy relates to the second; never throws. */
    virtual DocumentComparison compareDocumentCopies(const std::shared_ptr<const DocumentCopy>& first,
                                                     const std::shared_ptr<const DocumentCopy>& second) = 0;

    /** Both texts parsed for no user (the first first), then compared; parse failures propagate. */
    virtual DocumentComparison compareDocumentCopies(const std::string& firstText, const std::string& secondText) = 0;

    /** The newer part of each copy in one document text; output is empty unless the merge succeeds. */
    virtual void mergeDocumentCopies(const std::string& firstText, const std::string& secondText,
                                     std::string& output) = 0;

    virtual ~IDocumentParser() = default;
};
} // namespace kvinterfaces
