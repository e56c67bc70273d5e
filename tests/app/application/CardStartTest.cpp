// The card's test started before the framework, on the services it made, handed to the controller.
#include "app/application/CardStart.h"
#include "app/control/common/ActionMessage.h"
#include "model/base/keException.h"
#include "platform/cardkit/da3zaro.h"
#include "tests/app/control/ControllerTestSupport.h"

#include <thread>

namespace
{
class CardStartTest : public controllertest::ControllerFixture
{
protected:
    void TearDown() override
    {
        readers.setStartResult(DA3ZARO_OK);
        ControllerFixture::TearDown();
    }

    /** The controller as the start makes it from a test begun ahead. */
    AppController& controllerFrom(cardstart::EarlyCardTest& early)
    {
        controller = std::make_unique<AppController>(early.takeServices());
        controller->quitRequest = [this] { ++quitRequests; };
        controller->takeCardTestAhead(early.takeTest());
        return *controller;
    }

    juce::String holderNamedAtInit()
    {
        auto& atInit = makeController();
        atInit.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
        const juce::String name = atInit.getDisplayName();
        controller.reset();
        return name;
    }
};

TEST_F(CardStartTest, TheTestMadeAheadNamesTheHolderAsATestAtInitWould)
{
    const juce::String expected = holderNamedAtInit();
    ASSERT_FALSE(expected.startsWith("ERROR")) << expected;
    // Made on the thread that becomes the message thread, as main() does, or naming it from another.
    for (const bool madeHere : { true, false })
    {
        std::unique_ptr<cardstart::EarlyCardTest> early;
        if (madeHere)
            early = std::make_unique<cardstart::EarlyCardTest>();
        else
        {
            const auto messageThread = std::this_thread::get_id();
            std::thread maker([&] { early = std::make_unique<cardstart::EarlyCardTest>(messageThread); });
            maker.join();
        }
        // The card is tested before there is a controller.
        early->wait();
        auto& started = controllerFrom(*early);
        started.actionListenerCallback(actionmessage::make("INIT", "da3zaro"));
        EXPECT_EQ(started.getDisplayName(), expected) << (madeHere ? "made here" : "made on another thread");
        EXPECT_TRUE(started.background().isRunning(BackgroundWork::Timer::card));
        EXPECT_EQ(quitRequests, 0);
        controller.reset();
    }
}

TEST_F(CardStartTest, AKitThatDoesNotStartFailsTheStartAsItDidAtTheController)
{
    readers.setStartResult(DA3ZARO_E_NO_SERVICE);
    EXPECT_THROW(AppController(), kvdoc::keSmartCardError);
    cardstart::EarlyCardTest early;
    EXPECT_THROW(early.takeServices(), kvdoc::keSmartCardError);
}

TEST_F(CardStartTest, AStartEndedBeforeItsWindowLeavesTheCardToTheNext)
{
    for (const bool servicesTaken : { false, true })
    {
        {
            cardstart::EarlyCardTest early;
            if (servicesTaken)
            {
                EXPECT_NE(early.takeServices(), nullptr);
            }
        }
        auto& next = makeController();
        next.identifyUser();
        EXPECT_TRUE(next.background().isRunning(BackgroundWork::Timer::card))
            << (servicesTaken ? "services taken" : "nothing taken");
        EXPECT_FALSE(next.getDisplayName().startsWith("ERROR")) << next.getDisplayName();
        controller.reset();
    }
}
} // namespace
