#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kvdoc
{
class CompositeItem;
class Item;
} // namespace kvdoc

/**
    What of a document copy that came from the portal may reach the holder's
    file. A portal copy never carries the parts that only the holder's own
    machine writes ("Local%..."): they are dropped before the copy is compared
    or merged. The merged result must keep every token that the holder owns
    in the file exactly as it is, and each signature, and the sender's seal,
    that the copy adds or changes must pass the signature check that the
    owner of the gate supplies. A copy that fails any of this is refused as a whole.
*/
class PortalCopyGate
{
public:
    /**
        The signatures ("Doc%Signature") that the portal's copy adds or changes, and the whole document
        they stand in: what the holder's file would become (the merge, or the fetched copy). A trailer
        carries no content, so its signatures are judged in the merge, where their document link holds.
    */
    struct SignaturesInQuestion
    {
        const std::string& documentText;
        /** Their places among the document's "Doc%Signature" items, in document order. */
        std::vector<std::size_t> positions;
        /** The sender's seal ("Snd%SenderSeal") is added or changed too. */
        bool seal = false;
    };

    /** Judges them all in one check of the document: an empty text when they hold, else why not. */
    using SignatureCheck = std::function<std::string(const SignaturesInQuestion& question)>;

    enum class Refusal
    {
        none,
        /** The copy cannot be read as a document. */
        unreadable,
        /** The merge would replace or remove a token the holder owns in the file. */
        replacesHolderToken,
        /** A signature the copy adds or changes failed the signature check. */
        signatureFails
    };

    struct Verdict
    {
        Refusal refusal = Refusal::none;
        /** Refused: what failed, for the status line (the check's own words, or empty). */
        std::string detail;
        /** Admitted: the portal's copy without the holder's local parts. */
        std::string copyText;

        bool admitted() const { return refusal == Refusal::none; }
    };

    /** No signature check is made until one is supplied. */
    PortalCopyGate(std::u16string holderUserId, SignatureCheck signatureCheck);

    /** The portal's copy without its local parts: what may be compared with the holder's file. */
    Verdict withoutLocalParts(const std::string& portalText) const;

    /**
        The portal's copy made fit to merge into fileText, or to be written as a new file when fileText
        is empty: its local parts dropped, no other token of the holder. The signatures of a new file
        are checked here; those of a copy to merge are checked in the merge (admitMerged). Reads
        fileText only when the copy has tokens of the holder.
    */
    Verdict admit(const std::string& portalText, const std::string& fileText) const;

    /**
        Refuses a merged text that lost or altered a token the holder owns in fileText, or whose
        signatures that are not in fileText as they stand fail the check.
    */
    Verdict admitMerged(const std::string& fileText, const std::string& mergedText) const;

private:
    Verdict admit(const std::string& portalText, const std::string& fileText, bool judged) const;
    std::function<bool(const kvdoc::Item&)> holdersToken() const;
    /** Checks, in one check of documentText, the signatures of document that are not among known. */
    Verdict signaturesHold(const kvdoc::CompositeItem& document, const std::string& documentText,
                           const kvdoc::CompositeItem* known) const;

    std::u16string holderUserId;
    SignatureCheck signatureCheck;
};
