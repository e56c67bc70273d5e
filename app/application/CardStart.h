#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace kvservice
{
class ServiceFactory;
}

namespace cardstart
{
/** The program's own services over the portal built in, for the message thread named. */
std::shared_ptr<kvservice::ServiceFactory> programServices(std::thread::id messageThread);

/**
    The window's title names the card's holder, so the card's first self test
    is the longest thing the title waits for after the display. Made before
    the framework starts, this makes the services and runs that test through
    the card-reader kit on a thread of its own, while the framework connects
    to the display; the controller then takes both. The card-reader kit and
    OpenSSL read the environment: make it only once nothing changes the
    environment any more. Nothing else may use the card until the test's
    result was taken and waited for. The thread is waited for when the
    object goes.
*/
class EarlyCardTest
{
public:
    /** What makes the services, given the message thread's id. */
    using ServicesMaker = std::function<std::shared_ptr<kvservice::ServiceFactory>(std::thread::id)>;

    /**
        Made on the thread that becomes the message thread, or naming it; the services made by the maker given,
        by default programServices().
    */
    explicit EarlyCardTest(std::thread::id messageThread = std::this_thread::get_id(), ServicesMaker maker = {});
    ~EarlyCardTest();

    EarlyCardTest(const EarlyCardTest&) = delete;
    EarlyCardTest& operator=(const EarlyCardTest&) = delete;

    /**
        Waits until the services and the authentication service are made and hands them over, once; throws what
        making them threw (the test did not run then).
    */
    std::shared_ptr<kvservice::ServiceFactory> takeServices();

    /** The self test's result (its text, or what it threw), once takeServices() handed the services over. */
    std::future<std::string> takeTest();

    /** Waits until the test ended, or the making of the services failed. */
    void wait();

private:
    void run(std::thread::id messageThread);

    ServicesMaker makeServices;

    std::promise<std::shared_ptr<kvservice::ServiceFactory>> made;
    std::future<std::shared_ptr<kvservice::ServiceFactory>> services;
    std::promise<std::string> tested;
    std::future<std::string> test;
    std::thread testing;
};
} // namespace cardstart
