#include "app/control/incoming/TrustRefusal.h"

#include "app/control/common/SignatureRows.h"
#include "app/followup/OutcomeWords.h"
#include "app/text/WideText.h"

namespace trustrefusal
{
namespace
{
/** No banner to ask the directory about: no change of it could lift a hold, so none is kept on such a key. */
const char* const trustNoBanner = "nobanner";
const char* const trustUnread = "unread";

/** The signer's banner as a hold key names it; empty when there is none such a key can hold. */
std::string trustBannerOf(const Found& found)
{
    const auto banner = widetext::toJuce(found.failed.bannerText).toStdString();
    return banner.find_first_of(" \t\r\n=") == std::string::npos ? banner : std::string();
}

/** The template's %d and %n filled in one pass: a name may hold what looks like a placeholder. */
juce::String trustFilled(const juce::String& words, const juce::String& document, const juce::String& person)
{
    juce::String filled;
    for (int index = 0; index < words.length(); ++index)
    {
        if (words[index] == '%' && index + 1 < words.length() && (words[index + 1] == 'd' || words[index + 1] == 'n'))
        {
            filled += words[index + 1] == 'd' ? document : person;
            ++index;
            continue;
        }
        filled += juce::String::charToString(words[index]);
    }
    return filled;
}
} // namespace

std::optional<Found> of(const PortalCopyGate::Verdict& verdict)
{
    if (verdict.refusal != PortalCopyGate::Refusal::signatureFails || !verdict.failed.has_value())
        return std::nullopt;
    using Kind = kvservice::SignerVerdict::Kind;
    if (verdict.failed->kind != Kind::invalid && verdict.failed->kind != Kind::unchecked)
        return std::nullopt;
    Found found;
    found.failed = *verdict.failed;
    found.party = widetext::toJuce(verdict.party);
    return found;
}

Cause causeOf(const kvservice::SignerVerdict& failed)
{
    using Checked = kvservice::SignerVerdict::Cause;
    switch (failed.cause)
    {
    case Checked::directoryUnreadable:
    case Checked::directoryUnsound:
        return Cause::directory;
    case Checked::listedTwice:
        return Cause::listedTwice;
    case Checked::otherKey:
    // Asked again within a minute: what is kept does not publish this key; the check then says "other key".
    case Checked::askedAgainLater:
        return Cause::key;
    case Checked::unpublished:
        return Cause::unpublished;
    case Checked::none:
    case Checked::mismatch:
    case Checked::unreadable:
    case Checked::malformedInvitation:
    case Checked::foreignOrder:
    case Checked::repeated:
        break;
    }
    return failed.kind == kvservice::SignerVerdict::Kind::unchecked ? Cause::directory : Cause::forgery;
}

bool restsOnDirectory(const Found& found)
{
    return causeOf(found.failed) != Cause::forgery && !trustBannerOf(found).empty();
}

std::string holdKey(const Found& found, const std::optional<std::string>& published)
{
    const auto banner = trustBannerOf(found);
    if (banner.empty())
        return std::string(trustNoBanner) + "=" + trustUnread;
    // A directory that could not be read is lifted by any read that succeeds.
    const bool unread = !published.has_value() || causeOf(found.failed) == Cause::directory;
    return banner + "=" + (unread ? std::string(trustUnread) : *published);
}

std::u16string bannerOf(const std::string& key)
{
    const auto banner = key.substr(0, key.find('='));
    if (banner == trustNoBanner)
        return {};
    return widetext::toWide(juce::String(banner));
}

bool lifts(const std::string& key, const std::optional<std::string>& publishedNow)
{
    // While the directory cannot be read, nothing is known to have changed.
    if (!publishedNow.has_value() || bannerOf(key).empty())
        return false;
    return key.substr(key.find('=') + 1) != *publishedNow;
}

juce::String alertTitle()
{
    return TRANS("Document refused: a signature could not be checked");
}

juce::String alertMessage(const Found& found, const juce::String& uid, const juce::String& documentName,
                          const juce::String& next)
{
    auto name = documentName.trim();
    if (name.isEmpty())
        name = outcomewords::documentName(found.reference, found.subject);
    const auto document = name.isEmpty() ? "(" + uid + ")" : "\"" + name + "\" (" + uid + ")";
    const auto banner = widetext::toJuce(found.failed.bannerText);
    auto person = found.party.trim();
    if (person.isEmpty())
        person = banner;
    else if (banner.isNotEmpty())
        person += " (" + banner + ")";
    if (person.isEmpty())
        person = TRANS("a signer the copy does not name");
    const auto cause = causeOf(found.failed);
    juce::String why;
    switch (cause)
    {
    case Cause::key:
        why = TRANS("It was made with a key the portal does not publish for this person now. A card of theirs "
                    "that has been renewed since gives such a signature, and so does a forgery.");
        break;
    case Cause::unpublished:
        why = TRANS("The portal publishes no key for this person now: nothing says whose signature it is.");
        break;
    case Cause::directory:
        why = TRANS("The portal's directory, which says whose key it is, could not be read.");
        break;
    case Cause::listedTwice:
        why = TRANS("The portal lists this person twice, with different keys: it does not say which is theirs.");
        break;
    case Cause::forgery:
        why = TRANS("It does not match what it signs (%r): a forgery or a damaged copy gives this.")
                  .replace("%r", signaturerows::reasonText(found.failed.reason));
        break;
    }
    const auto after =
        !restsOnDirectory(found) ? next
        : cause == Cause::directory
            ? TRANS("Trying again now will not change this: the copy is fetched again once the portal's directory "
                    "can be read. If it is refused again, ask the sender to send the document again.")
            : TRANS("Trying again will not change this: the copy is not fetched again until the portal's directory "
                    "changes for this person. Ask the sender to send the document again.");
    return trustFilled(
               TRANS(
                   "The document %d was not taken: a signature or seal it carries, that of %n, could not be checked."),
               document, person) +
           "\n\n" + why + "\n\n" + after + (found.line.isEmpty() ? juce::String() : "\n\n" + found.line);
}
} // namespace trustrefusal
