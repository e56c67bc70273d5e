#pragma once

#include <string>
#include <vector>

namespace kvdoc
{
class CompositeItem;
}

/**
    The registered notice beside a seal. The seal covers the service order, not the notice: the notice's
    "Subject", "Reference", "DocType" and "Addressees" are the portal's copy of the order's, and a genuine
    notice carries them as the order does. Where they differ, the order's are the ones the sender sealed.
*/
namespace sealednotice
{
/** The notice's fields that copy the sealed order's, in the order a difference is told. */
const std::vector<std::string>& orderFields();

/**
    The fields of the document's registered notice that are not as its sealed service order holds them
    (one absent from either counts). Empty without a seal, an order or a notice, or when each agrees.
*/
std::vector<std::string> differences(const kvdoc::CompositeItem& document);

/** The same of a document text; every order field for a text that is not a readable document. */
std::vector<std::string> differences(const std::string& documentText);

/** The notice's field as the document holds it, every item of that tag in plain bytes; empty without one. */
std::string noticeField(const kvdoc::CompositeItem& document, const std::string& field);

/**
    The document text with its notice's order fields replaced by the sealed order's: what the parser reads as
    the sealed order's words. Empty when nothing differs or the text is not a readable document.
*/
std::string asOrdered(const std::string& documentText);

/** What a sealed document's order says it is; sealed is false without a seal and an order. */
struct OrderWords
{
    bool sealed = false;
    std::u16string subject;
    std::u16string reference;
};

/** The sealed order's words of a document text; not sealed for a text that is not a readable document. */
OrderWords orderWords(const std::string& documentText);
} // namespace sealednotice
