#pragma once

#include "app/control/common/ControllerJobs.h"
#include "app/control/document/KeptSender.h"
#include "app/control/document/KeptVerdicts.h"
#include "services/parser/DocumentCopy.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

/**
    The check of the shown document's signatures and seal. It runs off the message thread; its verdicts are kept
    with the document generation they are of (a refresh that changes nothing shows them again), and once it ends
    the rows, the Journal's signers, the Envelope's sender and its warning about the seal show what it found.
    Rows left unchecked are checked again, while the portal may be asked, until they are not.
*/
class BackgroundWork;
class OpenDocument;
class SignatureListEntry;
struct ControllerServices;
struct ShownViews;
namespace kvservice
{
struct DocumentVerdicts;
}

class ShownSignatureCheck
{
public:
    ShownSignatureCheck(ControllerServices& services, OpenDocument& document, BackgroundWork& work, ShownViews& views,
                        ControllerJobs& jobs);

    ShownSignatureCheck(const ShownSignatureCheck&) = delete;
    ShownSignatureCheck& operator=(const ShownSignatureCheck&) = delete;

    /** What a check of a document tells the Envelope: a warning, and the sender once the seal checked valid. */
    struct Envelope
    {
        /** About the seal or the sender; empty when none is due. */
        juce::String warning;
        /** The seal checked valid: the sender's row shows its signer (see EnvelopeView::showSender). */
        bool sealValid = false;
        juce::String senderBanner;
        juce::String senderName;
        juce::String senderSecondLine;
        /** Whom the Envelope and the Journal show as having signed (signaturerows::checkedSigners). */
        kvinterfaces::DocumentCopy::SignatoryList signers;
    };
    /** What a check found, for show. */
    struct Found
    {
        Envelope envelope;
        /** Some rows stay unchecked: they are followed until they are checked. */
        bool unchecked = true;
    };
    /** Who asked for a check: the display of the document, the recheck timer, or the holder's Refresh. */
    enum class Asked
    {
        display,
        timer,
        holder
    };

    /** Queues the check of the shown document: one for each document shown (message thread). */
    void queue();
    /** Queues the check again of the rows left unchecked, as the holder's Refresh or the timer asks (message thread).
     */
    void queueAgain(Asked asked);
    /** The check job (worker thread); a timer's or the holder's runs only while rows are unchecked. */
    void run(const JobInput& input, Asked asked);
    /**
        Checks text, of that document generation (the kept verdicts while they hold), and shows on rows, the
        signatories of copy not shown yet, what the verdicts found. Any thread.
    */
    Found check(const std::vector<SignatureListEntry*>& rows, const kvinterfaces::DocumentCopy& copy,
                unsigned generation, const std::string& text, const kvinterfaces::KavroUser& holder, bool holderAsked);
    /** Keeps the verdicts on the text of that generation, which a merge has just checked. Any thread. */
    void keep(unsigned generation, const kvservice::DocumentVerdicts& verdicts);
    /**
        After a check (message thread): the signers and the sender the seal names shown, the Envelope's warning
        about the seal set, or taken back when the check found nothing to say, and the rows left unchecked
        followed until they are checked.
    */
    void show(const Found& found);

    /** The rows of the signatories who signed a document, and whether the holder is still to sign it. */
    struct SignedRows
    {
        std::vector<std::unique_ptr<SignatureListEntry>> entries;
        /** The holder's cell is not signed yet; none when the document holds no cell of the holder's. */
        std::optional<bool> holderInvited;
    };
    /** The rows of copy, unchecked, each naming the document by documentId; the holder by banner. */
    static SignedRows signedRows(const kvinterfaces::DocumentCopy& copy, const std::u16string& holderBanner,
                                 const std::string& documentId);

private:
    class RecheckTimer;

    /**
        The verdicts on text, of that document generation: the kept ones while they hold (unchecked ones are asked
        about again once the portal may be asked, or at once when the holder asked), else a new check, kept.
        Throws what the check throws.
    */
    kvservice::DocumentVerdicts verdictsOn(unsigned generation, const std::string& text,
                                           const kvinterfaces::KavroUser& holder, bool holderAsked);

    ControllerServices& services;
    OpenDocument& document;
    ShownViews& views;
    ControllerJobs& jobs;
    BackgroundWork& work;
    KeptVerdicts keptVerdicts;
    /** Whom the shown document's text names as its sender. */
    KeptSender keptSender;
    /** The Envelope's warning about the seal that the last check set (message thread). */
    juce::String shownSealWarning;
};
