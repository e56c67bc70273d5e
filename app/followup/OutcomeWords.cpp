/*
 * Builds the holder's words about documents and stopped requests: a document's name, the status
 * line while the portal is asked, a stopped request as a list names it, the quit's notice and the
 * question before a repeated answer. Each phrase goes through TRANS first and gets its name or uid
 * afterwards, so a translation must keep the placeholder; withName is the one place a name goes
 * into words, eliding French articles before a vowel.
 */
#include "app/followup/OutcomeWords.h"

namespace outcomewords
{
juce::String documentName(const juce::String& reference, const juce::String& subject)
{
    const auto trimmedReference = reference.trim();
    const auto trimmedSubject = subject.trim();
    // When either part is empty after trimming, the result is the other part alone, with no comma;
    // both empty gives an empty name. Example: " AD-1 " and "" give "AD-1", while "AD-1" and
    // "Lease" give "AD-1, Lease".
    if (trimmedReference.isEmpty() || trimmedSubject.isEmpty())
        return trimmedReference + trimmedSubject;
    return trimmedReference + ", " + trimmedSubject;
}

juce::String askingWhatBecameOf(portaloutcome::Request request, const juce::String& uid)
{
    using portaloutcome::Request;
    // Any request other than accept or refuse takes the signature's wording. The key is translated
    // before "%s" is replaced, so the uid itself is never translated.
    const char* key = request == Request::accept ? " - Document (%s): asking the portal what became of your acceptance"
                      : request == Request::refuse
                          ? " - Document (%s): asking the portal what became of your refusal"
                          : " - Document (%s): asking the portal what became of your signature";
    return TRANS(key).replace("%s", uid);
}

juce::String requestOf(portaloutcome::Request request, const juce::String& name)
{
    using portaloutcome::Request;
    // The same fallback as above: a request that is neither accept nor refuse is named as a
    // signature.
    const char* key = request == Request::accept   ? "your acceptance of %s"
                      : request == Request::refuse ? "your refusal of %s"
                                                   : "your signature on %s";
    return withName(TRANS(key), name);
}

juce::String withName(const juce::String& words, const juce::String& name)
{
    // French elides "de", "que", "le" and "la" before a vowel: "d'Alice", "d'AD-2027-005".
    static const juce::String vowels = juce::String::fromUTF8("AEIOUYaeiouy\xc3\x80\xc3\x82\xc3\x89\xc3\x88"
                                                              "\xc3\x8a\xc3\x8e\xc3\x94\xc3\xa0\xc3\xa2"
                                                              "\xc3\xa9\xc3\xa8\xc3\xaa\xc3\xae\xc3\xb4");
    auto result = words;
    // Only the name's first character decides. An empty name skips the elision, and "%s" is then
    // replaced by nothing.
    if (name.isNotEmpty() && vowels.containsChar(name[0]))
    {
        static const char* const elisions[][2] = { { "de %s", "d'%s" }, { "De %s", "D'%s" }, { "que %s", "qu'%s" },
                                                   { "le %s", "l'%s" }, { "Le %s", "L'%s" }, { "la %s", "l'%s" },
                                                   { "La %s", "L'%s" } };
        for (const auto& elision : elisions)
        {
            const juce::String full(elision[0]);
            // A match counts only at the start or after a non-letter, so a word that merely ends
            // in "de" is left alone. Example: "Message de %s" with "Alice" becomes "Message d'%s",
            // then "Message d'Alice". The search goes on from one past each match, so every
            // occurrence is elided.
            for (int at = result.indexOf(full); at >= 0; at = result.indexOf(at + 1, full))
                if (at == 0 || !juce::CharacterFunctions::isLetter(result[at - 1]))
                    result = result.replaceSection(at, full.length(), elision[1]);
        }
    }
    // The name goes in only after the elision, so letters inside the name are never mistaken for
    // an article.
    return result.replace("%s", name);
}

UnsettledNotice unsettledAtQuit(const juce::StringArray& requests)
{
    UnsettledNotice notice;
    notice.title = TRANS("Requests the portal has not answered");
    notice.text = TRANS("You stopped waiting for these requests and the portal has not answered them yet: it may "
                        "still carry them out. After the next start, the incoming list shows what is still offered "
                        "to you.") +
                  "\n\n- " + requests.joinIntoString("\n- ");
    return notice;
}

juce::String repeatedAnswerQuestion(portaloutcome::Request earlier, const juce::String& name)
{
    // A signature is asked about in its own wording; accept and refuse share the other question.
    if (earlier == portaloutcome::Request::signature)
        return TRANS("The portal has not answered %r yet: it may still make it. Sign all the same?")
            .replace("%r", requestOf(earlier, name));
    return TRANS("The portal has not answered %r yet: it may still carry it out. Send this answer all the same?")
        .replace("%r", requestOf(earlier, name));
}
} // namespace outcomewords
