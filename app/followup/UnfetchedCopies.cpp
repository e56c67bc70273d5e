// What the holder is told of the accepted documents whose copy is not in the folder, and which of them a start asks
// for.
#include "app/followup/UnfetchedCopies.h"

#include "app/followup/OutcomeWords.h"

#include <algorithm>

namespace
{
// A Words counts as empty only when reference, subject and sender are all blank after trimming;
// such words are never passed to the record, and in rows() they let the name learnt from a refused
// copy stand in.
bool unfetchedHasNoWords(const AcceptanceLedger::Words& words)
{
    return words.reference.trim().isEmpty() && words.subject.trim().isEmpty() && words.sender.trim().isEmpty();
}

// Fills %n with the given count and %m with mostRefusedStarts, so a count of 2 turns "(%n of %m
// starts)" into "(2 of 3 starts)".
juce::String unfetchedWithStarts(const juce::String& words, int starts)
{
    return words.replace("%n", juce::String(starts)).replace("%m", juce::String(UnfetchedCopies::mostRefusedStarts));
}
} // namespace

UnfetchedCopies::UnfetchedCopies(AcceptanceLedger& record) : ledger(record) {}

// The key is upper-cased so that uids differing only in case share one entry; operator[] adds a
// default entry (notFetchedYet, not counted) when none exists. Callers must already hold the
// mutex.
UnfetchedCopies::Learnt& UnfetchedCopies::learntOf(const juce::String& uid)
{
    return learnt[uid.toUpperCase()];
}

// Otherwise a later notGiven at the same start replaces an earlier notGiven's cause.
void UnfetchedCopies::notGiven(const juce::String& uid, const juce::String& cause)
{
    std::lock_guard<std::mutex> guard(mutex);
    auto& known = learntOf(uid);
    // A refusal learnt at this start says more than a later fetch that got nothing.
    if (known.countedThisStart || known.why == Why::heldOnKey)
        return;
    known.why = Why::notGiven;
    known.detail = cause;
}

// Runs outside the mutex: each caller releases its lock before the record is written.
void UnfetchedCopies::keepNamed(const std::u16string& holder, const juce::String& uid,
                                const AcceptanceLedger::Words& named)
{
    if (!unfetchedHasNoWords(named))
        ledger.nameIfUnnamed(holder, uid, named);
}

// Any reason learnt earlier at this start is replaced; countedThisStart is left as it was, so a
// refusal already counted stays counted.
void UnfetchedCopies::heldOnKey(const std::u16string& holder, const juce::String& uid, const juce::String& line,
                                const AcceptanceLedger::Words& named)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto& known = learntOf(uid);
        known.why = Why::heldOnKey;
        known.detail = line;
        known.named = named;
    }
    keepNamed(holder, uid, named);
}

// The first refusal of a uid at this start is counted by the record and returns whatever the
// record reports; a repeat reads the count the record already keeps, or 0 when the record holds no
// entry for that uid.
int UnfetchedCopies::refused(const std::u16string& holder, const juce::String& uid, const juce::String& line,
                             const AcceptanceLedger::Words& named)
{
    bool counted = false;
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto& known = learntOf(uid);
        known.why = Why::refused;
        known.detail = line;
        known.named = named;
        // The flag is set even when the record could not count, so a repeat never counts twice.
        counted = known.countedThisStart;
        known.countedThisStart = true;
    }
    keepNamed(holder, uid, named);
    // Asked again by the holder at the same start, it is still one start.
    if (!counted)
        return ledger.refusedAtAStart(holder, uid);
    for (const auto& kept : ledger.keptFor(holder))
        if (kept.uid.equalsIgnoreCase(uid))
            return kept.refusedStarts;
    return 0;
}

// With no refusal counted at this start, the record's count decides: 2 refusals gives true, 3
// gives false; a uid the record does not hold is asked for.
bool UnfetchedCopies::askedForOnItsOwn(const std::u16string& holder, const juce::String& uid) const
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto known = learnt.find(uid.toUpperCase());
        if (known != learnt.end() && known->second.countedThisStart)
            return false;
    }
    for (const auto& kept : ledger.keptFor(holder))
        if (kept.uid.equalsIgnoreCase(uid))
            return kept.refusedStarts < mostRefusedStarts;
    return true;
}

// Dropping the entry also drops countedThisStart, so a later refusal of the same uid at this start
// is counted again.
void UnfetchedCopies::fetched(const juce::String& uid)
{
    std::lock_guard<std::mutex> guard(mutex);
    learnt.erase(uid.toUpperCase());
}

std::vector<UnfetchedCopies::Row> UnfetchedCopies::rows(const std::u16string& holder) const
{
    // The record is read before the lock is taken, so the mutex is never held across a record
    // call.
    const auto kept = ledger.keptFor(holder);
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<Row> all;
    for (const auto& entry : kept)
    {
        Row row;
        row.uid = entry.uid;
        row.words = entry.words;
        row.refusedStarts = entry.refusedStarts;
        const auto known = learnt.find(entry.uid.toUpperCase());
        const auto* learntHere = known == learnt.end() ? nullptr : &known->second;
        // An accept an older program kept, without words: named as the refused copy called itself.
        if (unfetchedHasNoWords(row.words) && learntHere != nullptr)
            row.words = learntHere->named;
        // A detail appears only once some fetch of the document ended at this start.
        if (learntHere != nullptr && learntHere->why != Why::notFetchedYet)
            row.detail = learntHere->detail;
        // Precedence: a hold in the record beats any count, the record's count beats what this
        // start learnt, and a refusal beats a portal that gave nothing; a row matching none stays
        // notFetchedYet.
        if (!entry.holdKey.empty())
            row.why = Why::heldOnKey;
        else if (entry.refusedStarts >= mostRefusedStarts)
            row.why = Why::refusedTooOften;
        else if (entry.refusedStarts > 0)
            row.why = Why::refused;
        else if (learntHere != nullptr && learntHere->why == Why::refused)
        {
            // Refused at this start, though the record could not count it.
            row.why = Why::refused;
            // Shown as one start, so the text reads "1 of 3" rather than "0 of 3".
            row.refusedStarts = 1;
        }
        else if (learntHere != nullptr && learntHere->why == Why::notGiven)
            row.why = Why::notGiven;
        all.push_back(std::move(row));
    }
    return all;
}

juce::String UnfetchedCopies::nameOf(const Row& row)
{
    // Falls back to the uid when neither reference nor subject yields a name.
    const auto name = outcomewords::documentName(row.words.reference, row.words.subject);
    return name.isEmpty() ? row.uid : name;
}

juce::String UnfetchedCopies::whyOf(const Row& row)
{
    switch (row.why)
    {
    // Falls through to the text after the switch, as does any value outside the enum.
    case Why::notFetchedYet:
        break;
    case Why::notGiven:
        // Only the cause's first line is kept, so the row stays on one line.
        return TRANS("The portal did not give its copy (%c): it is asked for again at each refresh.")
            .replace("%c", row.detail.upToFirstOccurrenceOf("\n", false, false));
    case Why::heldOnKey:
        return TRANS("Its copy was refused: a signature could not be checked against the portal's directory. It is "
                     "fetched again once the directory changes for this person.");
    case Why::refused:
        return unfetchedWithStarts(TRANS("Its copy was refused as damaged or forged (%n of %m starts): it is asked for "
                                         "again at the next start."),
                                   row.refusedStarts);
    case Why::refusedTooOften:
        return unfetchedWithStarts(
            TRANS("Its copy was refused as damaged or forged at %m starts: it is no longer asked "
                  "for on its own. Ask the portal again, or ask the sender to send the document again."),
            row.refusedStarts);
    }
    return TRANS("Its copy has not come yet: it is asked for at each refresh.");
}

// A count of 1 or 2 promises a retry at the next start ("1 of 3"); 3 or more says it is no longer
// asked for. 0 is what refused() returns when the record could not count.
juce::String UnfetchedCopies::nextAfterRefusal(int starts)
{
    // Nothing promised that the record does not keep.
    if (starts <= 0)
        return TRANS("If it is refused again, ask the sender to send the document again.");
    if (starts < mostRefusedStarts)
        return unfetchedWithStarts(
            TRANS("A damaged copy may come whole another time: it will be asked for again at the next "
                  "start (%n of %m). You can also ask the portal again now, in the Incoming tab."),
            starts);
    return unfetchedWithStarts(
        TRANS("It was refused at %m starts, so it is no longer asked for on its own. You can ask the "
              "portal again in the Incoming tab; if it is refused again, ask the sender to send the "
              "document again."),
        starts);
}

// The text runs: the sentence naming the document, a blank line, the refusal's own line, a blank
// line, then what comes next for that count.
UnfetchedCopies::Notice UnfetchedCopies::refusedCopyAlert(const juce::String& document, const juce::String& line,
                                                          int starts)
{
    Notice alert;
    alert.title = TRANS("Document refused: the portal's copy was not taken");
    alert.text = TRANS("The portal's copy of the document %d was not taken.").replace("%d", document) + "\n\n" + line +
                 "\n\n" + nextAfterRefusal(starts);
    return alert;
}

// Each row becomes "name (uid): why", leaving out the uid when the name already is the uid, and
// the rows follow the intro as a list prefixed "- ".
UnfetchedCopies::Notice UnfetchedCopies::atQuit(const std::vector<Row>& rows)
{
    if (rows.empty())
        return {};
    juce::StringArray lines;
    for (const auto& row : rows)
    {
        const auto name = nameOf(row);
        lines.add((name == row.uid ? name : name + " (" + row.uid + ")") + ": " + whyOf(row));
    }
    Notice notice;
    notice.title = TRANS("Accepted documents not in your folder");
    notice.text = TRANS("You accepted these documents and the portal keeps them for you, but their copy is not in "
                        "your folder yet. The Incoming tab lists them, each with a way to ask the portal again.") +
                  "\n\n- " + lines.joinIntoString("\n- ");
    return notice;
}
