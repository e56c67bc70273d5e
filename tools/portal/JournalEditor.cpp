/*
 * Edits a registered document's journal on a parsed copy. The constructor reads the stored
 * journal, each event method appends one composite tagged by nextTag with a number counting down,
 * and commit writes the serialized journal and the remaining counter back. Until commit runs, the
 * document is untouched, so an exception halfway through a request leaves the stored journal and
 * counter as they were.
 */
#include "tools/portal/JournalEditor.h"

#include "model/base/Enumerations.h"
#include "model/base/TextHelpers.h"
#include "model/base/Utf8Codec.h"
#include "model/document/VersionTag.h"
#include "model/items/DateTimeItem.h"
#include "model/items/DocumentSchema.h"
#include "model/items/TextItem.h"
#include "tools/portal/PortalError.h"

#include <memory>

namespace kvportal
{
namespace
{
const char* const statusRecordTag = "Event%0000%Document";

std::unique_ptr<kvdoc::DateTimeItem> now()
{
    kvutils::GeoDateTime at;
    at.setNow();
    return std::make_unique<kvdoc::DateTimeItem>(at);
}

std::unique_ptr<kvdoc::TextItem> text(const char* tag, const std::string& value)
{
    return std::make_unique<kvdoc::TextItem>(tag, kvutils::fromUtf8(value));
}
} // namespace

JournalEditor::JournalEditor(RegisteredDocument& edited, const std::string& partitionName)
    : document(edited), partition(partitionName), journal("Doc%Journal"), nextNumber(edited.nextEventNumber)
{
    if (document.journal.empty())
    {
        // A new journal holds only a version tag.
        journal.addChild(std::make_unique<kvdoc::VersionTag>());
        return;
    }
    // The stored journal is one item with its header: read its value into the composite.
    kvdoc::CompositeItem holder("KVX");
    holder.setValueBytes(document.journal);
    // The wrapper holding the parsed bytes is a local that ends with the constructor, so each
    // child of the stored journal is cloned into journal.
    auto& stored = holder.getChildAs<kvdoc::CompositeItem>("Doc%Journal");
    for (const auto& child : stored.getChildren())
        journal.addClone(*child.second);
}

std::string JournalEditor::nextTag(const char* kind)
{
    // The counter runs down to 1. Zero is refused, so history events never take the status
    // record's number 0000.
    if (nextNumber < 1)
        throw PortalError(500, "the journal of " + document.submissionUid + " holds 9999 events already");
    // Example: nextNumber 42 with kind "Document" gives "Event%0042%Document" and leaves 41. The
    // post-decrement makes the tag use the old value.
    return kvutils::format("Event%%%04d%%%s", nextNumber--, kind);
}

void JournalEditor::documentEvent(int status, const std::string& detail)
{
    auto event = std::make_unique<kvdoc::CompositeItem>(nextTag("Document"));
    event->addChild(now());
    // The status is used directly as an index into documentStatusNames.
    event->addChild(std::make_unique<kvdoc::TextItem>("Event", kvdoc::documentStatusNames[status]));
    event->addChild(text("Detail", detail));
    journal.addChild(std::move(event));
}

void JournalEditor::addresseeEvent(const std::string& addressedTo, int status, const std::string& reason)
{
    auto event = std::make_unique<kvdoc::CompositeItem>(nextTag("Addressee"));
    event->addChild(now());
    event->addChild(text("AddressedTo", addressedTo));
    event->addChild(std::make_unique<kvdoc::TextItem>("NewStatus", kvdoc::addresseeStatusNames[status]));
    event->addChild(text("Reason", reason));
    journal.addChild(std::move(event));
}

void JournalEditor::signatureEvent(const std::string& title, const std::string& address, const std::string& phase,
                                   const std::string& detail)
{
    auto event = std::make_unique<kvdoc::CompositeItem>(nextTag("Signature"));
    event->addChild(now());
    event->addChild(text("Title", title));
    event->addChild(text("Address", address));
    event->addChild(text("Phase", phase));
    event->addChild(text("Detail", detail));
    journal.addChild(std::move(event));
}

void JournalEditor::writeStatusRecord()
{
    // Removing first keeps a single status record. Its time is the document's statusAt rather than
    // now.
    journal.removeAll(statusRecordTag);
    auto record = std::make_unique<kvdoc::CompositeItem>(statusRecordTag);
    record->addChild(std::make_unique<kvdoc::DateTimeItem>(document.statusAt));
    record->addChild(std::make_unique<kvdoc::TextItem>("Event", kvdoc::documentStatusNames[document.status]));
    record->addChild(text("Detail", "Document partition " + partition));
    journal.addChild(std::move(record));
}

void JournalEditor::bump()
{
    // Throws through getChildAs if the journal has no VersionTag.
    kvdoc::VersionTag::bump(journal.getChildAs<kvdoc::CompositeItem>("VersionTag"));
}

void JournalEditor::commit()
{
    document.journal = kvdoc::serializeItem(journal, kvdoc::processDocumentSchema());
    // Writing the counter back lets the next JournalEditor on this document continue the
    // numbering.
    document.nextEventNumber = nextNumber;
}
} // namespace kvportal
