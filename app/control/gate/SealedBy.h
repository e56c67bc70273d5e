#pragma once

#include <string>
#include <vector>

namespace kvdoc
{
class CompositeItem;
}

namespace kvservice
{
struct DocumentVerdicts;
}

/** Whose seal a sealed document bears, and whom it names as its sender. */
namespace sealedby
{
/**
    True when the document's seal ("Snd%SenderSeal") names as its signatory the holder of that banner text;
    false for another person's seal, no seal, or a text that is not a readable document. What the seal says,
    not what it is: only holder(verdicts) makes it the holder's own.
*/
bool namesHolder(const std::string& documentText, const std::u16string& holderBannerText);

/** The holder's own seal: one that checked valid with the certificate on the holder's card. */
bool holder(const kvservice::DocumentVerdicts& verdicts);

/**
    A seal that names the holder and was not found to be another person's, which the card did not confirm:
    valid by the directory alone, or left unchecked. The card could not give its certificate then.
*/
bool unconfirmedByCard(const kvservice::DocumentVerdicts& verdicts, const std::string& documentText,
                       const std::u16string& holderBannerText);

/** How the document's sender stands beside its seal. */
enum class Sender
{
    /** Neither a seal nor a registration: a document under preparation. */
    unsealed,
    /** The seal names the sender, and a registered notice, if any, names its signer too. */
    sealsSigner,
    /** The registered notice's "Sender" is another person (banner or name) than the seal's signer. */
    notSealsSigner,
    /** Registered (a notice or a registry journal), but without a seal. */
    noSeal
};

Sender senderOf(const kvdoc::CompositeItem& document);

/** Whom a document names as its sender, and where. */
struct SenderNames
{
    Sender sender = Sender::unsealed;
    /** The seal's signer as the document names them; empty without a seal. */
    std::u16string sealName;
    /** The registered notice's "Sender" as the document names them; empty without one. */
    std::u16string noticeName;
    /** Under the seal, the notice's fields that are not as the sealed service order holds them. */
    std::vector<std::string> noticeDiffers;
};

/** The same of a document text; a text that is not a readable document is unsealed. */
SenderNames senderOf(const std::string& documentText);
} // namespace sealedby
