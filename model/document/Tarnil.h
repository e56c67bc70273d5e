#pragma once

#include "model/base/GeoDateTime.h"
#include "model/items/CompositeItem.h"

#include <cstddef>
#include <memory>
#include <string>

namespace kvinterfaces
{
class EncryptionAlgorithm;
class HashAlgorithm;
} // namespace kvinterfaces

namespace kvdoc
{
/**
    The document: the root composite "KVX" of one ".kvx" file. Its stored
    form is its children in the item byte format, in the document schema's
    order, with no item for the root (serialize); stored bytes are loaded
    into an empty document with setValueBytes.

    A new document holds the content encrypted under a content cipher, the
    sender's service order, the local journal, a key token for its editor
    ("Local%Token") and one for the authentication group ("Snd%Token"), and
    the first note. The operations below change a document in place; each
    records what it did in the local journal and moves the version tag of
    the part it changed. A failed operation does not undo earlier steps.

    One thread at a time.
*/
class Tarnil : public CompositeItem
{
public:
    /** An empty document, to load stored bytes into. */
    Tarnil();

    /**
        A new document around content, which must not be empty
        (keInvalidOperation 2). The content cipher's credential is already
        set; each token key is the digest of the encrypted "Doc%Content"
        and that credential, encrypted for the self-key and group-key
        ciphers' owners. A failing digest raises keSystemError 307; a refused
        credential keSecurityBreach 604; cipher failures keSystemError 303-305.
        A document type beginning "file:" (and longer) makes the content
        "BINARY". An empty pre-submission id (UTF-8) gets 32 random
        hexadecimal digits; an empty note and context get the defaults.

        With a stored form's room (an empty string whose capacity the caller
        reserved for the whole stored form), the content's cipher text is
        written into the room's memory at the place serialize(room) puts
        it, and the body is a view of it there: the stored form then holds
        the only copy of the cipher text, written once. The room is left
        empty; change it in no way but by serialize(room), the document's
        last use: that write may move the cipher text within the room, and
        the body's view then no longer holds it.
    */
    Tarnil(const std::string& content, const std::u16string& subject, kvinterfaces::HashAlgorithm& digest,
           kvinterfaces::EncryptionAlgorithm& contentCipher, kvinterfaces::EncryptionAlgorithm& selfKeyCipher,
           kvinterfaces::EncryptionAlgorithm& groupKeyCipher, const std::u16string& documentType,
           const std::u16string& reference, const std::u16string& noteText, const std::string& preSubmissionId,
           const std::u16string& creationContext, std::string* storedFormRoom = nullptr);

    /** A plain composite with the same tag and children, not a document object. */
    std::unique_ptr<Item> clone() const override;

    /**
        Replaces out with the stored form, written against the process-wide
        document schema, and returns its length. keSchemaViolation 208 or 209
        when the children do not fit the schema; out is then unchanged. An
        empty out with room for the whole form is written in place.
    */
    std::size_t serialize(std::string& out) const;

    /** "PDF/A2", "TXT/UTF-8" or "BINARY": the syntax that a new document gives its content. */
    static std::u16string contentSyntax(const std::string& content, const std::u16string& documentType);

    /** True when the document holds the portal's journal or the sender's seal: its cells are fixed. */
    bool isDefinitive() const;

    // Signing cells, invitations and addressees.

    /**
        The number (decimal text) of a free cell with the role: an existing
        one unchanged, else the first free cell given the role, else a new
        cell numbered one past the highest. A definitive document refuses
        any change (keInvalidOperation 5).
    */
    std::string setSigningCell(const std::u16string& role, const std::u16string& context);

    /**
        Invites the signatory (taken over) into a cell: by role (the cell
        reference, when given, must be that cell: keInvalidOperation 4), or
        into the referenced cell (digits only: keInvalidOperation 2; free of
        signatures: keInvalidOperation 4), or into a cell without a role.
        cellReference and role come back as the cell used. Adds the
        invitation, replaces the invitee's earlier "Local%Token" by one whose
        key is digest + the content credential for the invitee's cipher, and
        records it. Returns 1.
    */
    int inviteSignatory(std::unique_ptr<CompositeItem> signatory, const std::string& digest,
                        kvinterfaces::EncryptionAlgorithm& contentCipher,
                        kvinterfaces::EncryptionAlgorithm& inviteeCipher, std::string& cellReference,
                        std::u16string& role, const std::u16string& context, const std::u16string& tokenText);

    /**
        Adds the addressee to the service order and returns true; the
        document then owns it (addressee is left empty). False, with the
        item left to the caller, for a null addressee or one whose address
        is already there. keCorruptedDocument 112 without "Snd%ServiceOrder".
    */
    bool addAddressee(std::unique_ptr<CompositeItem>& addressee, const std::u16string& context);

    // Journal and notes.

    /** Appends a record dated now to "Local%Journal" and returns its number (from 1). */
    int addJournalRecord(const std::u16string& context, const std::u16string& action);

    /**
        Appends a record "Record%NNNN" (at least four digits) to "Local%Journal"
        (made when missing) with the time (now for the null date), the
        context when not empty, the action and the journal's version and
        marker before this record, then moves the journal's version on.
        A journal without "VersionTag" is refused (keCorruptedDocument 112)
        before anything changes.
    */
    int addJournalRecord(const kvutils::GeoDateTime& at, const std::u16string& context, const std::u16string& action);

    /**
        Puts an entry in front of "Local%Note" (made when missing, so that
        its first entry appears once) and returns the note's new version.
    */
    int addNote(const std::u16string& text, const std::u16string& context);

protected:
    explicit Tarnil(const char* rootTag);

private:
    void hashDocumentContent(kvinterfaces::HashAlgorithm& digest);
    CompositeItem* signaturesIndex() const;
    bool isCellReferenced(const std::string& number, bool includeAddressees) const;
};
} // namespace kvdoc
