#pragma once

#include "app/followup/PortalFollowUp.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/**
    Runs the follow-up for the controller and tells the holder what it found: it keeps the stopped requests and
    sends (PortalFollowUp), queues the looks, says each finding on the lines of the document it is about (or in an
    alert, about another document), writes the registrations the portal returns to their files, and asks before an
    answer goes while an earlier one is unsettled. It reaches the window and the controller's jobs only through
    Window, which the controller implements: nothing here includes the controller.

    Threads: the message thread, but the looks (a Job's, on the worker) and keepRegistration (any thread).
*/
class FollowUpTeller
{
public:
    /** How long an outcome stays on a line: a passing one gives way to the next line, a final one is kept. */
    enum class Weight
    {
        passing,
        final
    };

    /** One of the controller's jobs, as a look runs in it (worker). */
    class Job
    {
    public:
        virtual ~Job() = default;
        virtual bool mustStop() const = 0;
        virtual const kvinterfaces::KavroUser& holder() const = 0;
        /** A document was shown when the job was queued. */
        virtual bool documentShown() const = 0;
        /** Lists the incoming documents anew, as the listing job does. */
        virtual void listIncoming() = 0;
        /** Brings the portal's rows into the shown document, as a refresh does. */
        virtual void refreshSignatures() = 0;
        /** Fetches the copies of the accepted documents, as the fetch job does. */
        virtual void fetchAccepted() = 0;
        /** Runs step on the message thread in the operations' turn, unless the work was stopped meanwhile. */
        virtual void post(std::function<void()> step) = 0;
    };

    /** What the follow-up needs of the controller and its window (message thread, but where said). */
    class Window
    {
    public:
        virtual ~Window() = default;
        /** The holder of the card (the looks take the job's, taken when it was queued). */
        virtual kvinterfaces::KavroUser holder() const = 0;
        /** The portal's services as the follow-up asks them; any thread. */
        virtual PortalFollowUp::Portal portal() = 0;
        /** The parser of the services. */
        virtual kvinterfaces::IDocumentParser& parser() = 0;
        /** The shown document's file; empty when none is shown. */
        virtual juce::String shownFile() = 0;
        /** The registered name of the shown document; empty when it is not registered. */
        virtual juce::String registeredNameOfShown() = 0;
        /** The shown document's text as it is now, and the copy read of that very text (null when none is). */
        struct ShownText
        {
            std::shared_ptr<const std::string> text;
            std::shared_ptr<kvinterfaces::DocumentCopy> copy;
        };
        virtual ShownText shownTextAndCopy() = 0;
        /** Queues the look in a job of that kind unless one is queued or running. */
        virtual void queueLook(const juce::String& kind, std::function<void(Job&)> look) = 0;
        /** Queues the fetch of the accepted documents' copies. */
        virtual void queueFetch() = 0;
        /** Runs the follow-up's timer (every tick calls tick()), or pauses it. */
        virtual void keepTicking(bool on) = 0;
        /** Keeps the outcome on the Signatures status line, and on the Document tab's line while that tab shows. */
        virtual void showOutcome(const juce::String& line, const juce::String& uid, Weight weight) = 0;
        /** The document uid as the lines name it; empty when they never named it. */
        virtual juce::String nameOf(const juce::String& uid) = 0;
        /** An alert that does not wait; an alert that waits for the holder's OK. */
        virtual void inform(const juce::String& words) = 0;
        virtual void warnAndWait(const juce::String& title, const juce::String& text) = 0;
        /** Asks whether to go on; goOn names the button that does. */
        virtual bool confirm(const juce::String& title, const juce::String& question, const juce::String& goOn) = 0;
        /** Whether the incoming list shows document uid; takes it off. */
        virtual bool listsIncoming(const juce::String& uid) = 0;
        virtual void takeOffIncomingList(const juce::String& uid) = 0;
        /** The portal made the holder's signature on the shown document: nothing is left to sign. */
        virtual void signedAtPortal(const juce::String& signingButton) = 0;
        /** Writes bytes whole to path; a failure is told (any thread) and answers false. */
        virtual bool writeReporting(const juce::String& path, const std::string& bytes) = 0;
        /** Runs step after that many milliseconds, unless the work stopped at the quit or the controller is gone. */
        virtual void later(int milliseconds, std::function<void()> step) = 0;
    };

    FollowUpTeller(Window& window, juce::File acceptanceFile);

    FollowUpTeller(const FollowUpTeller&) = delete;
    FollowUpTeller& operator=(const FollowUpTeller&) = delete;

    /** The follow-up itself. */
    PortalFollowUp& followUp() { return portalFollowUp; }
    /** The accepted documents whose copy is not in the holder's folder yet. */
    AcceptanceLedger& acceptances() { return portalFollowUp.acceptances(); }
    const AcceptanceLedger& acceptances() const { return portalFollowUp.acceptances(); }
    /** The same documents as the holder sees them: their names, and why each copy is not in the folder. */
    UnfetchedCopies& unfetched() { return portalFollowUp.unfetched(); }
    const UnfetchedCopies& unfetched() const { return portalFollowUp.unfetched(); }
    /** The sealed documents whose file does not hold their registration yet. */
    RegistrationLedger& sends() { return portalFollowUp.sends(); }

    /**
        After the holder stopped waiting for a request whose body may have reached the portal: asks the portal in
        the background what became of it and tells the status line.
    */
    void askWhatBecameOf(portaloutcome::Request request, const juce::String& uid);
    /** After a refresh, a start or a Cancel: queues what is still to be learnt from the portal. */
    void queueSettling();
    /** The follow-up timer's tick. */
    void tick();
    /** While stopped requests are asked about again, the status line says so. */
    void showStillAsking();

    /**
        Before an answer (or with signature a signature) goes: while an earlier one is unsettled, the holder is asked;
        false to keep it back.
    */
    bool mayAnswerAgain(const juce::String& uid, bool signature = false);
    /** The Sign button the holder pressed, set back disabled once the portal made the signature. */
    void signingPressed(const juce::String& button) { signingButton = button; }

    /** A sealed file on its way, and the document's name as the lines give it. */
    struct Sending
    {
        juce::String path;
        juce::String name;
    };
    /**
        The sealed file at path is being sent, from its arming until it holds its registration; name is the
        document's, taken from what the window already read of it (sendoutcome::nameOf with its copy).
    */
    void sendingArmed(const juce::String& path, const juce::String& name) { sending = { path, name }; }
    /** The sealed file at path holds its registration. */
    void sendingRegistered(const juce::String& path);
    /** The holder leaves the shown document: the sealed file on its way, when it is the one shown; else no path. */
    Sending leaveSending();
    /**
        The sending of the sealed file was stopped or left: tells what became of it, naming it as it was named
        when sent. Reads none of the sealed text: it may be hundreds of megabytes.
    */
    void tellStoppedSend(const Sending& stopped);

    /**
        Writes a registration the portal returned to the sealed document's own file, whatever is shown by then;
        a failed write is told once and tried again until the file takes it. Any thread.
    */
    void keepRegistration(const juce::String& path, const std::string& registered, bool failureTold = false);

    /**
        An outcome about the document the portal names uid, or the sealed file at path: on the lines of that
        document's own views. About another document than the one shown, only a final outcome is told, in an alert.
    */
    void tellOutcome(const juce::String& line, const juce::String& uid, Weight weight, const juce::String& path = {});

    /**
        At the end: writes the registrations held in memory once more, then names in a waited-for alert the sealed
        files that still lack theirs, the stopped requests whose outcome is not known yet, and the accepted
        documents whose copy is not in the folder.
    */
    void tellAtQuit();

private:
    /**
        The holder's request about document uid that the portal has not settled yet, if any: an answer (accept or
        refuse) to an incoming document, or with signature a signature on it.
    */
    std::optional<portaloutcome::Request> unsettledAnswerTo(const juce::String& uid, bool signature = false);
    /** Asks the follow-up and tells what it found; lists anew first when it asks about answers (worker). */
    void lookAtStopped(Job& job, bool listFirst);
    /** Tells what a look found, and sets the buttons after a signature the portal made. */
    void tellFinding(const PortalFollowUp::RequestFinding& finding, const juce::String& line);
    /** Whether uid (or, without one, path) names another document than the one shown; false when none is shown. */
    bool aboutAnotherDocument(const juce::String& uid, const juce::String& path);
    /** Keeps the follow-up's timer running while something stopped is within its bound. */
    void keepFollowingUp();
    void tellMissingRegistrations();
    void tellUnsettledRequests();
    void tellUnfetchedCopies();
    juce::String nameForHolder(const juce::String& uid);

    Window& window;
    PortalFollowUp portalFollowUp;
    /** The sealed file being sent, from its arming until it holds its registration (message thread). */
    Sending sending;
    juce::String signingButton;
};
