#pragma once

#include "services/signer/SignatureChecker.h"

#include <functional>
#include <optional>
#include <string>

namespace kvdoc
{
class CompositeItem;
class Item;
} // namespace kvdoc

/**
    What of a document copy that came from the portal may reach the holder's file. The whole rule: what the
    file holds as signed or sealed is never taken away or changed by a portal copy.
    - The parts only the holder's own machine writes ("Local%...") never come from the portal: they are dropped
      before the copy is compared or merged.
    - Every "Doc%Signature" the file holds signed (kvservice::isSigned) stays, signed, in its plain form: a copy
      in which one is missing, unfilled or different is refused. What a copy adds is counted, not told apart: a
      signature the file holds once may come once.
    - Under a seal the file holds, nothing the seal covers changes: the seal, the service order, the content;
      the registered notice names no other sender than the seal's signer, and carries the order's "Subject",
      "Reference", "DocType" and "Addressees" as the order does (a field the file's notice already held
      otherwise may stay as it was); no row is added in a cell the sealed document does not hold, held by the
      file's rows, its index or the order's addressees. A new file whose seal's notice disagrees with its order
      is refused the same way.
    - A cell, for every rule, is the sequence and role of a "SigningCell". A row the copy adds or changes must be
      readable (itself, its "Signatory", "SigningCell" and "VersionTag" plain composites, the parts a rule reads
      neither missing nor encrypted). In a cell that the file holds a row in, it carries the sequence of that
      row's "VersionTag", and the cell holds no more rows after the merge: a row the merge tells apart from the
      file's (by that sequence or by its "Signatory") would stand beside it as a second row.
    - The tokens of every owner stay as the file holds them. No flow brings a newer one into a file: the trailer
      the refresh merges holds the notice, the registry journal and the signatures, and a token comes only with
      the copy fetched after Accept, which is written as a new file. A copy may bring the holder's token only to a
      file that has none.
    - A row the copy adds or changes passes only when it checks valid, or when it is an invitation in a cell the
      file holds no signed row in; a seal it brings only when it checks valid. The check is the signature
      checker's, of the whole document the file would become (the merge, or the fetched copy).
    A copy that fails any of this is refused as a whole; a copy no rule can read to its end is refused as
    unreadable: the gate never throws.
*/
class PortalCopyGate
{
public:
    /** The verdicts of one check of the whole document text; throws when the document cannot be checked. */
    using SignatureCheck = std::function<kvservice::DocumentVerdicts(const std::string& documentText)>;

    enum class Refusal
    {
        none,
        /** The copy cannot be read as a document (detail: why, when a rule could not read it to its end). */
        unreadable,
        /** A row the copy adds or changes cannot be read: a part of it of another kind, missing or encrypted. */
        unreadableRow,
        /** The merge would replace or remove a token the holder owns in the file. */
        replacesHolderToken,
        /** The merge would replace or remove another owner's token (party: the owner). */
        replacesToken,
        /** A signature the file holds signed would be missing, unfilled or changed (party: its signatory). */
        takesSignature,
        /** A signature the file holds would come more often than the file holds it (party: its signatory). */
        repeatsSignature,
        /** What the file's seal covers would change (sealedPart: "Snd%SenderSeal", "Snd%ServiceOrder", ...). */
        changesSealed,
        /** The registered notice would name another sender than the seal's signer. */
        foreignSender,
        /** The registered notice would say otherwise than the sealed order (sealedPart: the field, "Subject", ...). */
        noticeDiffers,
        /** A row would stand in a cell the sealed document does not hold (party: its signatory). */
        newCell,
        /**
            A row would stand beside the file's row of its cell as another row: the merge tells it apart from that row
            by its version tag's sequence or by its signatory (party: its signatory).
        */
        otherRowInCell,
        /** A row or seal the copy adds or changes did not check valid (failed: its verdict). */
        signatureFails,
        /** The check itself failed (detail: why; empty when its verdicts did not match the rows). */
        notChecked
    };

    struct Verdict
    {
        Refusal refusal = Refusal::none;
        /** Refused: whom it concerns, as the document names them. */
        std::u16string party;
        /** changesSealed: the tag of the covered part that would change; noticeDiffers: the notice's field. */
        std::string sealedPart;
        /** signatureFails: the check's verdict on the first row (or the seal) that failed. */
        std::optional<kvservice::SignerVerdict> failed;
        /** notChecked: the failure's own words. */
        std::string detail;
        /** Admitted: the portal's copy without the holder's local parts (admitMerged: the merged text). */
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
        are checked here; those of a copy to merge are judged in the merge (admitMerged). Reads
        fileText only when the copy has tokens of the holder.
    */
    Verdict admit(const std::string& portalText, const std::string& fileText) const;

    /** Judges what merging the copy would make of fileText by the whole rule above. */
    Verdict admitMerged(const std::string& fileText, const std::string& mergedText) const;

private:
    Verdict admit(const std::string& portalText, const std::string& fileText, bool judged) const;
    Verdict judgeMerged(const std::string& fileText, const std::string& mergedText) const;
    std::function<bool(const kvdoc::Item&)> holdersToken() const;
    /** Checks, in one check of documentText, what document adds to known (none: all of it is new). */
    Verdict newPartsHold(const kvdoc::CompositeItem& document, const std::string& documentText,
                         const kvdoc::CompositeItem* known) const;

    std::u16string holderUserId;
    SignatureCheck signatureCheck;
};
