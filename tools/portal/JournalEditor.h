#pragma once

#include "model/items/CompositeItem.h"
#include "tools/portal/PortalState.h"

#include <string>

namespace kvportal
{
/**
    Writes a document's registry journal "Doc%Journal" the way the program
    reads it: the status record "Event%0000%Document" (rewritten in place on
    every change of document status, its Detail naming the partition) and
    history events numbered down from 9999, so that the newest event comes
    first in tag order. Changes are made on a parsed copy and reach the
    document only with commit(). A document holds at most 9999 history
    events; one more is a PortalError 500.
*/
class JournalEditor
{
public:
    /** Opens the document's journal; a document without one gets a new journal whose tag is version 1. */
    JournalEditor(RegisteredDocument& document, const std::string& partition);

    void documentEvent(int status, const std::string& detail);
    void addresseeEvent(const std::string& addressedTo, int status, const std::string& reason);
    void signatureEvent(const std::string& title, const std::string& address, const std::string& phase,
                        const std::string& detail);

    /** Rewrites the status record from the document's status and status time. */
    void writeStatusRecord();

    /** Moves the journal's VersionTag on: once per request that changes the document. */
    void bump();

    /** Writes the journal and the event counter back to the document. */
    void commit();

private:
    std::string nextTag(const char* kind);

    RegisteredDocument& document;
    std::string partition;
    kvdoc::CompositeItem journal;
    int nextNumber;
};
} // namespace kvportal
