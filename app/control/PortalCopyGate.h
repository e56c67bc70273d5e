#pragma once

#include <functional>
#include <string>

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
    in the file exactly as it is, and each signature that the copy adds or
    changes must pass the signature check that the owner of the gate
    supplies. A copy that fails any of this is refused as a whole.
*/
class PortalCopyGate
{
public:
    /** A signature ("Doc%Signature") that the portal's copy adds or changes, and where it stands. */
    struct SignatureInQuestion
    {
        const kvdoc::CompositeItem& signature;
        /** The portal's copy, its local parts dropped. */
        const kvdoc::CompositeItem& copy;
        /** The holder's file, empty when the copy is fetched as a new file. */
        const std::string& fileText;
    };

    /** Judges one such signature: an empty text when it holds, else why it does not. */
    using SignatureCheck = std::function<std::string(const SignatureInQuestion& question)>;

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
        The portal's copy made fit to merge into fileText (empty when the copy is fetched as a new
        file): its local parts dropped, no other token of the holder, its new or changed signatures
        checked. Reads fileText only when the copy has tokens of the holder or signatures to check.
    */
    Verdict admit(const std::string& portalText, const std::string& fileText) const;

    /** Refuses a merged text that lost or altered a token the holder owns in fileText. */
    Verdict keepsHolderTokens(const std::string& fileText, const std::string& mergedText) const;

private:
    Verdict admit(const std::string& portalText, const std::string& fileText, bool judged) const;
    std::function<bool(const kvdoc::Item&)> holdersToken() const;

    std::u16string holderUserId;
    SignatureCheck signatureCheck;
};
