#pragma once

#include "app/control/common/BackgroundWork.h"

class AppController;

/** Checks on the message thread that the card is still in the reader. */
class CheckCard : public WorkTimer
{
public:
    explicit CheckCard(AppController& owner) : controller(owner) {}

protected:
    void tick() override;

private:
    AppController& controller;
};

/** Queues the listing of the incoming documents. */
class IncomingChecker : public WorkTimer
{
public:
    explicit IncomingChecker(AppController& owner) : controller(owner) {}

protected:
    void tick() override;

private:
    AppController& controller;
};

/** Queues the progress refresh of the open registered document. */
class UpdateChecker : public WorkTimer
{
public:
    explicit UpdateChecker(AppController& owner) : controller(owner) {}

protected:
    void tick() override;

private:
    AppController& controller;
};

/** Asks again what became of the requests and sends the holder stopped, while they are within their bound. */
class FollowUpAsker : public WorkTimer
{
public:
    explicit FollowUpAsker(AppController& owner) : controller(owner) {}

protected:
    void tick() override;

private:
    AppController& controller;
};
