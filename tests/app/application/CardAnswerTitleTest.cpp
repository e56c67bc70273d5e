// The first start message takes the card's test made ahead: while the card has
// not answered, the message loop runs (the window is serviced), the window
// keeps its first title and the hidden views wait; once it answered, the title
// names the holder and the hidden views are made, or the Retry/Exit warning
// says that no card was found, as before.

#include "app/application/TarnilToolApplication.h"
#include "app/control/AppController.h"
#include "app/control/common/ActionMessage.h"
#include "services/interfaces/IAuthenticationService.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "views/envelope/EnvelopeView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <thread>

namespace
{
/** A card test made ahead that answers only once the message loop ran a step posted before the first message. */
class HeldCardAnswer
{
public:
    explicit HeldCardAnswer(std::shared_ptr<kvinterfaces::IAuthenticationService> service)
    {
        answering = std::thread(
            [this, service = std::move(service)]
            {
                {
                    std::unique_lock<std::mutex> lock(guard);
                    // The cap only ends a test whose message loop never ran: the card answers then all the same.
                    changed.wait_for(lock, std::chrono::seconds(60), [this] { return loopRan; });
                }
                answer.set_value(service->selfTest());
            });
    }

    ~HeldCardAnswer()
    {
        markLoopRan();
        if (answering.joinable())
            answering.join();
    }

    HeldCardAnswer(const HeldCardAnswer&) = delete;
    HeldCardAnswer& operator=(const HeldCardAnswer&) = delete;

    std::future<std::string> test() { return answer.get_future(); }

    void markLoopRan()
    {
        std::lock_guard<std::mutex> lock(guard);
        loopRan = true;
        changed.notify_all();
    }

private:
    std::promise<std::string> answer;
    std::mutex guard;
    std::condition_variable changed;
    bool loopRan = false;
    std::thread answering;
};

struct CardAnswerCase
{
    const char* name;
    bool cardPresent;
    const char* title;
};

void PrintTo(const CardAnswerCase& answerCase, std::ostream* out)
{
    *out << answerCase.name;
}

class CardAnswerTitleTest : public controllertest::ControllerFixture,
                            public ::testing::WithParamInterface<CardAnswerCase>
{
protected:
    void TearDown() override
    {
        if (controller != nullptr)
            controller->stopBackgroundWork();
        window.reset();
        controllertest::ControllerFixture::TearDown();
    }

    std::unique_ptr<TarnilToolApplication::MainWindow> window;
};

TEST_P(CardAnswerTitleTest, TheWindowIsServedWhileTheCardAnswersAndTheAnswerTitlesIt)
{
    if (!GetParam().cardPresent)
        readers.clear();
    auto& controller = makeController();
    window = std::make_unique<TarnilToolApplication::MainWindow>(
        &controller, TarnilToolApplication::MainWindow::HiddenViews::buildOnRequest, "en");
    controllertest::DialogClicker clicker;
    if (!GetParam().cardPresent)
        clicker.answer("Exit");

    HeldCardAnswer card(controller.services.authentication);
    controller.takeCardTestAhead(card.test());
    juce::ActionBroadcaster starter;
    starter.addActionListener(&controller);
    TarnilToolApplication::sendFirstStart(starter, *window, { actionmessage::make("INIT", "da3zaro") });
    // Posted after the start's messages: it runs only if the loop runs while the card is read.
    juce::String titleMeanwhile;
    juce::String nameMeanwhile = "not looked at";
    bool hiddenViewsMeanwhile = true;
    bool ranMeanwhile = false;
    juce::MessageManager::callAsync(
        [&]
        {
            ranMeanwhile = true;
            titleMeanwhile = window->getName();
            nameMeanwhile = controller.getDisplayName();
            hiddenViewsMeanwhile = controller.views.envelopeView != nullptr;
            card.markLoopRan();
        });
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return GetParam().cardPresent ? controller.views.envelopeView != nullptr : quitRequests > 0; }, 120000));

    EXPECT_TRUE(ranMeanwhile) << "the message loop did not run while the card was read";
    EXPECT_EQ(titleMeanwhile, "Tarnil");
    EXPECT_EQ(nameMeanwhile, "") << "nobody is identified before the card answered";
    EXPECT_FALSE(hiddenViewsMeanwhile) << "the hidden views are made once the holder is known";
    EXPECT_EQ(window->getName(), GetParam().title);
    if (GetParam().cardPresent)
    {
        EXPECT_EQ(controller.getDisplayName(), "Martin Alice");
        EXPECT_TRUE(clicker.seen.empty());
        EXPECT_EQ(quitRequests, 0);
    }
    else
    {
        ASSERT_EQ(clicker.seen.size(), 1u);
        EXPECT_TRUE(clicker.seen[0].text.contains("A proper card reader and card have not been detected."));
        EXPECT_EQ(quitRequests, 1);
    }
    starter.removeAllActionListeners();
}

INSTANTIATE_TEST_SUITE_P(Cards, CardAnswerTitleTest,
                         ::testing::Values(CardAnswerCase { "holderCard", true, "Kavro client for [Martin Alice]" },
                                           CardAnswerCase { "noReader", false, "Tarnil" }),
                         [](const ::testing::TestParamInfo<CardAnswerCase>& caseInfo) { return caseInfo.param.name; });
} // namespace
