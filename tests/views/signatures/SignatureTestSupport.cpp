/*
 * Builds the fixtures the Signatures tests share: a controller, one signed and registered document
 * copy, list entries derived from a copy the way the tests expect the controller to derive them,
 * and lookups into component trees by name. signedCopy keeps its copy in a function-local static,
 * so the document model is installed once and the copy is parsed once. Every caller then shares
 * that one object. signatureEntries and incomingEntry read only from the copy they are given.
 * findChild and editorText search depth-first, so the first match in child order wins.
 */
#include "tests/views/signatures/SignatureTestSupport.h"

#include "services/parser/DocumentParser.h"
#include "tests/services/support/ParserFixtures.h"

namespace signaturetest
{
std::unique_ptr<AppController> makeController()
{
    return std::make_unique<AppController>();
}

std::shared_ptr<kvinterfaces::DocumentCopy> signedCopy()
{
    // The lambda runs once, on the first call. Later calls return the same shared pointer.
    static const std::shared_ptr<kvinterfaces::DocumentCopy> copy = []
    {
        parsertest::installDocumentModel();
        parsertest::DocumentBuilder builder("PS-SIGVIEW", u"Rental contract");
        // Two invitees sign, in slots 1 and 2, and one of them is also an addressee. The copy
        // therefore has a participant in both lists, and two signed signatures.
        builder.invite(parsertest::bob(), u"Lessor");
        builder.invite(parsertest::carol(), u"Lessee");
        builder.addAddressee(parsertest::dave());
        builder.addAddressee(parsertest::carol());
        builder.sign(1, parsertest::bob());
        builder.sign(2, parsertest::carol());
        builder.seal();
        const std::string text = parsertest::Registration(u"0123456789ABCDEF", u"00001")
                                     .status(u"2-Registered", parsertest::dateAt(2024, 5, 6, 7, 8))
                                     .portalCopy(builder.text());
        kvservice::DocumentParser parser;
        // The copy is parsed as seen by one addressee's user id.
        return parser.parseDocumentCopy(text, parsertest::dave().userId());
    }();
    return copy;
}

std::vector<std::unique_ptr<SignatureListEntry>> signatureEntries(const kvinterfaces::DocumentCopy& copy)
{
    std::vector<std::unique_ptr<SignatureListEntry>> entries;
    // The document id joins the partition id, the submission id and the registered copy number
    // with dots.
    const std::u16string documentId =
        copy.getPartitionId() + u"." + copy.getSubmissionId() + u"." + copy.getRegisteredCopyNumber();
    for (const auto& signatory : copy.getSignatories())
    {
        // Signatories without a signing date are skipped, so the fixture copy yields two entries.
        // The view tests expect two rows from them.
        if (signatory->getDateSigned().isNull())
            continue;
        auto entry = std::make_unique<SignatureListEntry>();
        entry->signerName = signatory->getName();
        // The text passes through juce::String to become a UTF-8 std::string, the form the entry's
        // field holds.
        entry->signerBannerText = toJuce(signatory->getBannerText()).toStdString();
        entry->nameDetail = u"/";
        entry->mandatedBy = u"/";
        entry->dateSigned = signatory->getDateSigned();
        entry->documentId = toJuce(documentId).toStdString();
        // As the controller leaves them once their check found them valid.
        entry->check = SignatureListEntry::Check::valid;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::unique_ptr<IncomingDocumentEntry> incomingEntry(const std::u16string& uid, const kvinterfaces::DocumentCopy& copy)
{
    auto entry = std::make_unique<IncomingDocumentEntry>();
    entry->docUid = uid;
    entry->senderName = copy.getSenderNameOnDocument();
    entry->senderReference = copy.getSenderReference();
    entry->title = copy.getTitle();
    entry->registeredDate = copy.getRegisteredDate();
    for (const auto& addressee : copy.getAddressees())
        entry->addresseeNames.push_back(addressee->getDisplayText());
    for (const auto& signatory : copy.getSignatories())
        entry->signatoryNames.push_back(signatory->getName());
    return entry;
}

juce::Image render(juce::Component& component)
{
    // Scale 1.0 gives one image pixel per component unit, so pixel coordinates in the image equal
    // the component's own coordinates.
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

juce::Component* findChild(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        // Each child's own name is tested before its subtree is searched.
        if (child->getName() == name)
            return child;
        if (auto* found = findChild(*child, name))
            return found;
    }
    return nullptr;
}

juce::String editorText(juce::Component& parent, const juce::String& name)
{
    auto* editor = dynamic_cast<juce::TextEditor*>(findChild(parent, name));
    // A missing editor yields a marker naming it instead of null, so a failed comparison shows
    // which field was absent.
    return editor == nullptr ? juce::String("<missing " + name + ">") : editor->getText();
}

juce::String toJuce(const std::u16string& text)
{
    using Unit = juce::CharPointer_UTF16::CharType;
    // The length comes from size(), so the conversion ends at the string's end without needing a
    // terminator.
    const auto* start = reinterpret_cast<const Unit*>(text.data());
    return juce::String(juce::CharPointer_UTF16(start), juce::CharPointer_UTF16(start + text.size()));
}
} // namespace signaturetest
