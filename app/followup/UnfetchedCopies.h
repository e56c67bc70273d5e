#pragma once

#include "app/followup/AcceptanceLedger.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

/**
    The accepted documents whose copy is not in the holder's folder, as the holder is to see them: what each is
    called, why its copy is not there, and whether this start asks the portal for it on its own. The record keeps
    what outlives the program (AcceptanceLedger: the entries, their holds, refusal counts and words); this keeps
    what this start learnt of each fetch.

    Only a key question is held back until the portal's directory changes (the record's hold): asking again
    cannot change it. A copy refused as damaged or forged, or without a banner to ask the directory about, may
    come whole another time: it is asked for again at most once a start, at mostRefusedStarts starts, then only
    when the holder asks. Any thread.
*/
class UnfetchedCopies
{
public:
    /** The starts at which a damaged or forged copy is asked for before it is left to the holder. */
    static constexpr int mostRefusedStarts = 3;

    enum class Why
    {
        /** No fetch of it ended yet at this start. */
        notFetchedYet,
        /** The portal gave no copy at this start (detail: why). */
        notGiven,
        /** Its copy was refused on a key question: held until the portal's directory changes. */
        heldOnKey,
        /** Its copy was refused as damaged or forged at fewer than mostRefusedStarts starts. */
        refused,
        /** The same at mostRefusedStarts starts: no start asks for it any more. */
        refusedTooOften
    };

    struct Row
    {
        /** As the portal gave it. */
        juce::String uid;
        AcceptanceLedger::Words words;
        Why why = Why::notFetchedYet;
        int refusedStarts = 0;
        /** What this start learnt: the refusal's line, or why no copy came; may be empty. */
        juce::String detail;
    };

    /** The holder's words of a notice or an alert. */
    struct Notice
    {
        juce::String title;
        juce::String text;
    };

    explicit UnfetchedCopies(AcceptanceLedger& ledger);

    UnfetchedCopies(const UnfetchedCopies&) = delete;
    UnfetchedCopies& operator=(const UnfetchedCopies&) = delete;

    /** The portal gave no copy of uid at this start: cause says why. */
    void notGiven(const juce::String& uid, const juce::String& cause);
    /**
        Its copy was refused on a key question (the caller holds it back in the record); line is the refusal's.
        named: the document as the refused copy calls it, for an entry the record keeps no words of.
    */
    void heldOnKey(const std::u16string& holder, const juce::String& uid, const juce::String& line,
                   const AcceptanceLedger::Words& named);
    /**
        Its copy was refused as damaged or forged: this start is counted in the record, once. The starts counted
        now; 0 when the record does not count them (it holds no such entry, or cannot be written).
    */
    int refused(const std::u16string& holder, const juce::String& uid, const juce::String& line,
                const AcceptanceLedger::Words& named);
    /**
        Whether this start asks for the copy on its own: not when it was refused at this start already, nor once
        it was refused at mostRefusedStarts starts. A hold on a key is the caller's to judge.
    */
    bool askedForOnItsOwn(const std::u16string& holder, const juce::String& uid) const;
    /** Its copy is in the holder's folder: what this start learnt of it goes. */
    void fetched(const juce::String& uid);

    /** Every accepted document of the holder whose copy is not in the folder, in the record's order. */
    std::vector<Row> rows(const std::u16string& holder) const;

    /** The document as the row names it: its reference and subject, else its uid. */
    static juce::String nameOf(const Row& row);
    /** Why the row's copy is not in the folder, and what comes next, in the holder's words. */
    static juce::String whyOf(const Row& row);
    /**
        What comes after a refusal as damaged or forged at that many starts, for its alert; with none counted, only
        what the holder can do.
    */
    static juce::String nextAfterRefusal(int starts);
    /** The alert of a copy refused as damaged or forged other than by a signature's check. */
    static Notice refusedCopyAlert(const juce::String& document, const juce::String& line, int starts);
    /** The quit's notice of the rows; an empty title and text when there are none. */
    static Notice atQuit(const std::vector<Row>& rows);

private:
    struct Learnt
    {
        Why why = Why::notFetchedYet;
        juce::String detail;
        AcceptanceLedger::Words named;
        /** This start's refusal was counted in the record. */
        bool countedThisStart = false;
    };

    Learnt& learntOf(const juce::String& uid);
    /** A record that names the entry by nothing keeps what the refused copy calls itself, for later starts. */
    void keepNamed(const std::u16string& holder, const juce::String& uid, const AcceptanceLedger::Words& named);

    AcceptanceLedger& ledger;
    mutable std::mutex mutex;
    /** By upper-case uid. */
    std::map<juce::String, Learnt> learnt;
};
