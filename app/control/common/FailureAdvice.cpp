/*
 * Sorts a failure's cause text into a kind by the markers it carries and builds the holder's alert
 * from it. The markers are the text "request stopped", an "HTTP_" status or a communication error
 * code. alertMessage either keeps the holder's own words, for causes made by selfAdvised, or joins
 * adviceFor's line with withCauseBelow's cleaned cause. adviceFor calls kindOf and, for a refusal,
 * portalWords. Only the first occurrence of each marker is read.
 */
#include "app/control/common/FailureAdvice.h"

#include "app/control/common/ShownCause.h"

namespace
{
constexpr int wordsLimit = 300;

/** The three digits after "HTTP_", or 0 when the cause names no HTTP status. */
int httpStatusOf(const juce::String& cause)
{
    const int at = cause.indexOf("HTTP_");
    if (at < 0)
        return 0;
    // For "HTTP_404 'Not found'" this takes the three characters after the marker, 404; anything
    // but exactly three digits gives 0.
    const auto digits = cause.substring(at + 5, at + 8);
    return digits.containsOnly("0123456789") && digits.length() == 3 ? digits.getIntValue() : 0;
}

/** The code of the program's communication failure the cause names, or 0. */
int communicationCodeOf(const juce::String& cause)
{
    const juce::String marker("keCommunicationError[");
    const int at = cause.indexOf(marker);
    if (at < 0)
        return 0;
    const auto digits = cause.substring(at + marker.length(), at + marker.length() + 3);
    return digits.containsOnly("0123456789") && digits.length() == 3 ? digits.getIntValue() : 0;
}

// Begins a status whose words are the whole alert; never shown.
const char* const selfAdvisedMark = "ERROR (advised): ";

juce::String withoutErrorPrefix(const juce::String& cause)
{
    auto text = cause.trimStart();
    // The translated prefix is tried before the plain one; an empty translation is skipped, since
    // it would match every text.
    for (const auto& prefix : { TRANS("ERROR: "), juce::String("ERROR: ") })
        if (prefix.isNotEmpty() && text.startsWith(prefix))
            return text.substring(prefix.length()).trimStart();
    return text;
}
} // namespace

namespace failureadvice
{
Kind kindOf(const juce::String& cause)
{
    // The stop test comes first, so a stopped request reads as cancelled even when the cause also
    // names a status.
    if (cause.contains("request stopped"))
        return Kind::cancelled;
    const int status = httpStatusOf(cause);
    if (status >= 500 && status <= 599)
        return Kind::noAnswer;
    if (status >= 400 && status <= 499)
        return Kind::refused;
    // Also reached for an HTTP status outside 400 to 599, such as HTTP_302, which then falls to
    // the communication code.
    switch (communicationCodeOf(cause))
    {
    case 502:
    case 503:
    case 504:
    case 505:
    case 508:
        return Kind::noAnswer;
    case 507:
        return Kind::untrusted;
    default:
        return Kind::other;
    }
}

juce::String portalWords(const juce::String& cause)
{
    const int at = cause.indexOf("HTTP_");
    if (at < 0 || httpStatusOf(cause) == 0)
        return {};
    // The exception quotes its argument: the closing quote is the program's, not the portal's.
    auto body = cause.substring(at + 8).trim();
    if (body.endsWithChar('\''))
        body = body.dropLastCharacters(1);
    // An error page is read as its words: tags dropped, every run of blanks one space.
    juce::String words;
    bool inTag = false;
    for (auto character : showncause::fromText(body))
    {
        // A '>' outside a tag is kept as text; a tag left open drops everything after its '<'.
        if (character == '<')
            inTag = true;
        else if (character == '>' && inTag)
            inTag = false;
        else if (!inTag)
            words += juce::CharacterFunctions::isWhitespace(character) ? juce::juce_wchar(' ') : character;
    }
    while (words.contains("  "))
        words = words.replace("  ", " ");
    return showncause::lineOf(words.trim(), wordsLimit);
}

juce::String adviceFor(const juce::String& cause)
{
    switch (kindOf(cause))
    {
    case Kind::noAnswer:
        return TRANS("The portal did not answer; try again later");
    case Kind::refused:
    {
        const auto words = portalWords(cause);
        return words.isEmpty() ? TRANS("The portal refused the request; check the document, then try again")
                               : TRANS("The portal refused the request: %s").replace("%s", words);
    }
    case Kind::untrusted:
        return TRANS("The connection to the portal could not be secured; check the network, then try again");
    case Kind::cancelled:
        return TRANS("Stopped at your request");
    case Kind::other:
    default:
        return TRANS("The operation did not complete; try again, and report the cause below if it persists");
    }
}

juce::String selfAdvised(const juce::String& words)
{
    return selfAdvisedMark + words;
}

juce::String alertMessage(const juce::String& lead, const juce::String& cause)
{
    auto message = lead.trim();
    if (message.isNotEmpty())
        message += "\n";
    // A self-advised cause replaces both the advice and the cause: only its words follow the lead.
    if (cause.startsWith(selfAdvisedMark))
        return message + cause.substring(juce::String(selfAdvisedMark).length()).trim();
    return withCauseBelow(message + adviceFor(cause), cause);
}

juce::String withCauseBelow(const juce::String& lead, const juce::String& cause)
{
    auto message = lead.trim();
    const auto technical = showncause::fromText(withoutErrorPrefix(cause)).trim();
    if (technical.isNotEmpty())
        message += "\n\n" + TRANS("Cause: ") + technical;
    return message;
}
} // namespace failureadvice
