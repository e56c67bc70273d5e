/*
 * Tests for the service factory, which installs the document model and hands out one shared
 * instance of each service. Services are made lazily and in dependency order: the comms manager
 * first, then the card manager, then authentication, and only then a store. A failed step leaves
 * no comms manager behind when that manager was its cause, and it records its text as the last
 * error. The emulated card readers are reset around each test, so that their start result can be
 * forced to fail; the probe helper detects a living comms manager because a second one is refused
 * with code 501.
 */
#include "services/factory/ServiceFactory.h"

#include "model/base/keException.h"
#include "model/items/DocumentSchema.h"
#include "model/items/Item.h"
#include "model/items/ItemReader.h"
#include "model/items/ItemWriter.h"
#include "platform/cardkit/EmulatedReaders.h"
#include "security/card/CardManager.h"
#include "services/comms/CommsManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
::testing::AssertionResult failsWith(const std::function<void()>& operation, const std::string& className, int code)
{
    // Passes only if a keException with the given class name and code is thrown.
    try
    {
        operation();
    }
    catch (const kvdoc::keException& failure)
    {
        if (failure.getClassName() != className || failure.getCode() != code)
            return ::testing::AssertionFailure() << failure.what();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no keException";
}

/** True while a comms manager lives in the process: a second one is refused. */
bool commsManagerAlive()
{
    try
    {
        // Building a second comms manager fails with 501 while one is alive; if the probe is
        // built, it is destroyed when the function returns.
        kvcomm::CommsManager probe("probe", "http://127.0.0.1:1/portal");
        return false;
    }
    catch (const kvdoc::keCommunicationError& failure)
    {
        // Any other communication error counts as "no manager alive".
        return failure.getCode() == 501;
    }
}

kvcardkit::EmulatedReaders& readers()
{
    return kvcardkit::EmulatedReaders::instance();
}

class ServiceFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reader image variable is unset and the readers are cleared, so each test starts from
        // the same empty emulated readers.
        unsetenv(kvcardkit::EmulatedReaders::imageVariable);
        readers().clear();
    }

    void TearDown() override
    {
        // The start result is put back to OK, so a forced failure does not carry into later tests.
        readers().setStartResult(DA3ZARO_OK);
        readers().clear();
    }
};

TEST_F(ServiceFactoryTest, ConstructionInstallsTheDocumentModel)
{
    // The globals are cleared so the checks below prove that constructing the factory sets them.
    kvdoc::installDocumentSchema(nullptr);
    kvdoc::itemReader = nullptr;
    kvdoc::itemWriter = nullptr;

    kvservice::ServiceFactory factory;
    EXPECT_EQ(kvdoc::itemReader, &kvdoc::indentedSerializerIn);
    EXPECT_EQ(kvdoc::itemWriter, &kvdoc::binarySerializerOut);
    const kvdoc::DocumentSchema* installed = kvdoc::processDocumentSchema();
    EXPECT_EQ(installed->size(), kvdoc::buildDocumentSchema()->size());
    EXPECT_NE(kvdoc::findSequenceSchema(*installed, "KVX"), nullptr);

    // A second factory builds the schema again and replaces the one before.
    kvservice::ServiceFactory second;
    // A second factory installs a new schema object of the same size.
    EXPECT_NE(kvdoc::processDocumentSchema(), installed);
    EXPECT_EQ(kvdoc::processDocumentSchema()->size(), kvdoc::buildDocumentSchema()->size());
}

TEST_F(ServiceFactoryTest, HandsOutOneSharedInstanceOfEach)
{
    kvservice::ServiceFactory factory;
    const auto comms = factory.getCommsManager();
    // The factory's comms manager uses the built-in base address.
    EXPECT_EQ(comms->getBaseAddress(), kvcomm::CommsManager::builtInBaseAddress());
    const auto parser = factory.getDocumentParser();
    const auto authentication = factory.getAuthenticationService();
    const auto incoming = factory.getIncomingDocumentStore();
    const auto available = factory.getAvailableDocumentStore();
    const auto explorer = factory.getExplorerSupportService();
    const auto signer = factory.getSignerSupportService();
    const auto cards = factory.getCardManager();
    for (const auto* pointer :
         { static_cast<const void*>(comms.get()), static_cast<const void*>(parser.get()),
           static_cast<const void*>(authentication.get()), static_cast<const void*>(incoming.get()),
           static_cast<const void*>(available.get()), static_cast<const void*>(explorer.get()),
           static_cast<const void*>(signer.get()), static_cast<const void*>(cards.get()) })
        EXPECT_NE(pointer, nullptr);

    // Setting the context text does not replace any instance handed out earlier.
    factory.setContextText("context that nothing reads");
    EXPECT_EQ(factory.getCommsManager(), comms);
    EXPECT_EQ(factory.getDocumentParser(), parser);
    EXPECT_EQ(factory.getAuthenticationService(), authentication);
    EXPECT_EQ(factory.getIncomingDocumentStore(), incoming);
    EXPECT_EQ(factory.getAvailableDocumentStore(), available);
    EXPECT_EQ(factory.getExplorerSupportService(), explorer);
    EXPECT_EQ(factory.getSignerSupportService(), signer);
    EXPECT_EQ(factory.getCardManager(), cards);

    // Through the interface, as the controller holds the factory.
    std::shared_ptr<kvinterfaces::IServiceFactory> asInterface = std::make_shared<kvservice::ServiceFactory>();
    // Two calls through the interface return the same parser.
    EXPECT_EQ(asInterface->getDocumentParser(), asInterface->getDocumentParser());
}

TEST_F(ServiceFactoryTest, AStoreIsMadeAfterTheCommsManagerTheCardManagerAndTheAuthenticationService)
{
    kvservice::ServiceFactory factory;
    // Card manager start is made to fail, so a store can only be made after it is reset to OK.
    readers().setStartResult(DA3ZARO_E_NO_SERVICE);
    {
        // Another comms manager lives: the store's creation stops at the first step, before the card manager.
        kvcomm::CommsManager other("other", "http://127.0.0.1:1/portal");
        // The store's creation fails with 501 and the last error holds that text.
        EXPECT_TRUE(failsWith([&] { factory.getAvailableDocumentStore(); }, "keCommunicationError", 501));
        EXPECT_EQ(factory.getLastError(),
                  "kvdoc::keCommunicationError[501]: a comms Manager instance is already active, cannot instantiate "
                  "a second one\n");
    }
    // Once the other manager is destroyed no comms manager is alive, so the failed attempt kept
    // none.
    EXPECT_FALSE(commsManagerAlive()) << "the failed creation left nothing behind";

    // Now the comms manager is made and kept; the card manager's start fails next.
    EXPECT_TRUE(failsWith([&] { factory.getAvailableDocumentStore(); }, "keSmartCardError", 402));
    EXPECT_TRUE(commsManagerAlive());
    // Authentication needs the card manager, so it fails the same way.
    EXPECT_TRUE(failsWith([&] { factory.getAuthenticationService(); }, "keSmartCardError", 402));

    readers().setStartResult(DA3ZARO_OK);
    const auto comms = factory.getCommsManager();
    // With the card start restored, the store is made and the kept comms manager is reused.
    const auto store = factory.getAvailableDocumentStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(factory.getCommsManager(), comms) << "made once";
    EXPECT_EQ(factory.getAvailableDocumentStore(), store);
}

TEST_F(ServiceFactoryTest, ServicesKeepTheirCommsManagerAliveAfterTheFactory)
{
    std::shared_ptr<kvinterfaces::IIncomingDocumentStore> store;
    std::shared_ptr<kvinterfaces::IAuthenticationService> authentication;
    {
        kvservice::ServiceFactory factory;
        store = factory.getIncomingDocumentStore();
        authentication = factory.getAuthenticationService();
    }
    // The factory is gone but the store still holds the comms manager.
    EXPECT_TRUE(commsManagerAlive()) << "the store holds a share";
    // The authentication service still answers with its current user after the factory is
    // destroyed.
    EXPECT_EQ(authentication->getCurrentUser().getUserId(), u"0.0.0.0.0") << "the card manager lives on";
    store.reset();
    // Dropping the store releases the last share, and the comms manager is destroyed.
    EXPECT_FALSE(commsManagerAlive()) << "the last share is gone";
}

TEST_F(ServiceFactoryTest, FirstRequestsFromTwoThreadsShareOneStore)
{
    for (int round = 0; round < 5; ++round)
    {
        kvservice::ServiceFactory factory;
        // Authentication is made first, so the threads race only on the creation of the store
        // itself.
        factory.getAuthenticationService();
        std::vector<std::shared_ptr<kvinterfaces::IIncomingDocumentStore>> stores(4);
        std::vector<std::thread> threads;
        for (auto& slot : stores)
            threads.emplace_back([&factory, &slot] { slot = factory.getIncomingDocumentStore(); });
        for (auto& thread : threads)
            thread.join();
        for (const auto& store : stores)
            EXPECT_EQ(store, stores.front());
    }
}

TEST_F(ServiceFactoryTest, LastErrorIsTheLatestExceptionsText)
{
    kvservice::ServiceFactory factory;
    try
    {
        throw kvdoc::keInvalidOperation(2, "kvdoc library function '%s' invoked with invalid argument [%s]: '%s'",
                                        "test()", "argument", "handled long ago");
    }
    catch (const kvdoc::keException&)
    {
    }
    // getLastError returns the text of the latest keException thrown in the process, even one
    // thrown and caught outside the factory.
    EXPECT_EQ(factory.getLastError(), "kvdoc::keInvalidOperation[002]: kvdoc library function 'test()' invoked with "
                                      "invalid argument [argument]: 'handled long ago'\n");
    factory.setContextText("other");
    // Setting the context text leaves the last error equal to the library's lastErrorText.
    EXPECT_EQ(factory.getLastError(), kvdoc::lastErrorText());
}
} // namespace
