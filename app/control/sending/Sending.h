#pragma once

#include "app/control/common/ControllerJobs.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

class BackgroundWork;
class FollowUpTeller;
class OpenDocument;
struct ControllerServices;
struct ShownViews;
namespace kvinterfaces
{
class DocumentCopy;
}

/**
    Sending the sealed document shown and what its file keeps of the answer: the transmission (only the holder's
    own seal goes, and the Envelope says so while the portal is waited for), the registration written to the
    sealed document's own file (SentRegistration: with the portal's copy when the answer tells of more), the
    re-send the holder asks for after a failure, and the re-send the follow-up makes after a stop. It names the
    document for the lines when the sending is armed, from what the window already read of it. It reaches the
    rest of the controller through Controller only.

    Threads: the message thread, but transmit (a job, on the worker) and send (any thread).
*/
class Sending
{
public:
    /** What sending asks of the controller beyond the rooms it is given. */
    class Controller : public virtual ControllerJobs
    {
    public:
        /**
            The sealed file now holds its registration, text, of that generation: the document shown as a refresh
            shows it, its rows checked (worker).
        */
        virtual void showRegistered(const JobInput& input, unsigned generation,
                                    std::shared_ptr<kvinterfaces::DocumentCopy> copy, const std::string& text) = 0;
        /** A registered document is followed at the portal from now on, and its signatures checked (message). */
        virtual void followRegistered() = 0;
    };

    Sending(ControllerServices& services, OpenDocument& document, BackgroundWork& work, ShownViews& views,
            FollowUpTeller& followUp, Controller& controller);
    ~Sending();

    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;

    /** The document shown, sealed, goes to the portal in a second (the transmission timer). */
    void arm();
    /** The transmission is armed or on its way. */
    bool isArmed() const;
    /** "av_re-Send": sends the shown sealed document again after a failed transmission. */
    void resend();
    /** The sealed document at path is not on its way: the holder may send it again or abort. */
    void offerResend(const juce::String& path);
    /** The Envelope and the buttons while the sealed document at path is on its way. */
    void showOnItsWay(const juce::String& path);

    /** The transmission job (worker). */
    void transmit(const JobInput& input);
    /**
        Sends the sealed text again for the follow-up and answers what its file keeps of the registration
        (sentregistration::textToKeep). Any thread; throws what the sending throws.
    */
    std::string send(const kvinterfaces::KavroUser& holder, const std::string& sealed);

private:
    /** What the sealed text's file keeps of the portal's reply to its sending (sentregistration::textToKeep). */
    std::string registrationToKeep(const kvinterfaces::KavroUser& holder, const std::string& sealed,
                                   const std::string& reply);
    class TransmissionTimer;

    ControllerServices& services;
    OpenDocument& document;
    BackgroundWork& work;
    ShownViews& views;
    FollowUpTeller& followUp;
    Controller& controller;
};
