#include "app/application/CardStart.h"

#include "app/application/CryptoStart.h"
#include "services/comms/CommsManager.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAuthenticationService.h"

#include <exception>
#include <system_error>

namespace cardstart
{
std::shared_ptr<kvservice::ServiceFactory> programServices(std::thread::id messageThread)
{
    return std::make_shared<kvservice::ServiceFactory>(kvcomm::CommsManager::builtInBaseAddress(), messageThread);
}

EarlyCardTest::EarlyCardTest(std::thread::id messageThread, ServicesMaker maker)
    : makeServices(maker != nullptr ? std::move(maker) : ServicesMaker(programServices)), services(made.get_future()),
      test(tested.get_future())
{
    try
    {
        testing = std::thread([this, messageThread] { run(messageThread); });
    }
    catch (const std::system_error&)
    {
        // Without a thread nothing is lost but the time: all of it is done here.
        run(messageThread);
    }
}

EarlyCardTest::~EarlyCardTest()
{
    wait();
}

void EarlyCardTest::run(std::thread::id messageThread)
{
    std::shared_ptr<kvservice::ServiceFactory> factory;
    std::shared_ptr<kvinterfaces::IAuthenticationService> authentication;
    // First what a thread of its own would have set up: the services' making waits for it.
    cryptostart::setUpNow();
    try
    {
        factory = makeServices(messageThread);
        authentication = factory->getAuthenticationService();
    }
    catch (...)
    {
        made.set_exception(std::current_exception());
        return;
    }
    made.set_value(factory);
    factory.reset();
    std::string result;
    std::exception_ptr failure;
    try
    {
        result = authentication->selfTest();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // Its shares go before the result does: whoever waited for the result holds the last ones and ends them.
    authentication.reset();
    if (failure != nullptr)
        tested.set_exception(failure);
    else
        tested.set_value(result);
}

std::shared_ptr<kvservice::ServiceFactory> EarlyCardTest::takeServices()
{
    return services.get();
}

std::future<std::string> EarlyCardTest::takeTest()
{
    return std::move(test);
}

void EarlyCardTest::wait()
{
    if (testing.joinable())
        testing.join();
}
} // namespace cardstart
