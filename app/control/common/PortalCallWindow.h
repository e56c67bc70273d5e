#pragma once

#include "services/comms/RequestStopBell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

/**
    Runs a portal call off the message thread behind a modal progress window
    with a "Cancel" button, so that the window stays responsive while the
    portal answers. Cancel stops waiting for the request in flight; the
    portal may still carry out what it received, which the caller learns
    afterwards. The caller applies the result on the message thread once
    run() returns.
*/
class PortalCallWindow : private juce::ThreadWithProgressWindow, private juce::Thread::Listener
{
public:
    /** The call was cancelled by the holder. */
    class Cancelled : public std::runtime_error
    {
    public:
        Cancelled() : std::runtime_error("request stopped: cancelled by the user") {}
    };

    /**
        Runs call on a thread of its own while the window shows title; returns when it ended. The call's
        exception is thrown again here; a cancel throws Cancelled. Without a message loop (no window can
        be shown) the call runs on the calling thread.
    */
    static void run(const juce::String& title, const std::function<void()>& call);

    /** The title of the window for portal calls. */
    static juce::String fetchingTitle() { return TRANS("... connecting to server and fetching data ..."); }

private:
    PortalCallWindow(const juce::String& title, const std::function<void()>& call);
    ~PortalCallWindow() override;
    void run() override;
    /** Cancel: the waiting request is woken to see it at once. */
    void exitSignalSent() override;

    const std::function<void()>& call;
    const std::shared_ptr<kvcomm::RequestStopBell> stopBell = std::make_shared<kvcomm::RequestStopBell>();
    std::exception_ptr failure;
};
