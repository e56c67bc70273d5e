#pragma once

#include <juce_events/juce_events.h>

class AppController;

/** Checks on the message thread that the card is still in the reader. */
class CheckCard : public juce::Timer
{
public:
    explicit CheckCard(AppController& owner) : controller(owner) {}
    ~CheckCard() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};

/** Queues the transmission of the sealed document. */
class DocSender : public juce::Timer
{
public:
    explicit DocSender(AppController& owner) : controller(owner) {}
    ~DocSender() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};

/** Queues the listing of the incoming documents. */
class IncomingChecker : public juce::Timer
{
public:
    explicit IncomingChecker(AppController& owner) : controller(owner) {}
    ~IncomingChecker() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};

/** Queues the progress refresh of the open registered document. */
class UpdateChecker : public juce::Timer
{
public:
    explicit UpdateChecker(AppController& owner) : controller(owner) {}
    ~UpdateChecker() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};

/** Queues the check again of the shown document's unchecked signatures, whatever the monitoring. */
class SignatureRechecker : public juce::Timer
{
public:
    explicit SignatureRechecker(AppController& owner) : controller(owner) {}
    ~SignatureRechecker() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};

/** Asks again what became of the requests and sends the holder stopped, while they are within their bound. */
class FollowUpAsker : public juce::Timer
{
public:
    explicit FollowUpAsker(AppController& owner) : controller(owner) {}
    ~FollowUpAsker() override { stopTimer(); }
    void timerCallback() override;

private:
    AppController& controller;
};
