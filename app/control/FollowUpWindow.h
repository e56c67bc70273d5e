#pragma once

#include "app/followup/FollowUpTeller.h"

class AppController;

/**
    The window and the jobs as the follow-up sees them: the controller's side of FollowUpTeller::Window, over its
    views (ViewCalls), its status line, its jobs and its timers. The controller holds it beside the teller.
*/
class FollowUpWindow final : public FollowUpTeller::Window
{
public:
    explicit FollowUpWindow(AppController& owner) : controller(owner) {}

    kvinterfaces::KavroUser holder() const override;
    PortalFollowUp::Portal portal() override;
    kvinterfaces::IDocumentParser& parser() override;
    juce::String shownFile() override;
    juce::String registeredNameOfShown() override;
    ShownText shownTextAndCopy() override;
    void queueLook(const juce::String& kind, std::function<void(FollowUpTeller::Job&)> look) override;
    void queueFetch() override;
    void keepTicking(bool on) override;
    void showOutcome(const juce::String& line, const juce::String& uid, FollowUpTeller::Weight weight) override;
    juce::String nameOf(const juce::String& uid) override;
    void inform(const juce::String& words) override;
    void warnAndWait(const juce::String& title, const juce::String& text) override;
    bool confirm(const juce::String& title, const juce::String& question, const juce::String& goOn) override;
    bool listsIncoming(const juce::String& uid) override;
    void takeOffIncomingList(const juce::String& uid) override;
    void signedAtPortal(const juce::String& signingButton) override;
    bool writeReporting(const juce::String& path, const std::string& bytes) override;
    void later(int milliseconds, std::function<void()> step) override;

private:
    class LookJob;

    AppController& controller;
};
