// A later start of the program that hands its file over at the moment the
// running instance decides to quit. The running instance is the real
// controller and window in this process, listening on the real channel as the
// program does; the later start is the program itself on the test display.
// Whatever the moment, the file ends open in a program that stays.

#include "app/application/LaterStarts.h"
#include "app/application/SingleInstance.h"
#include "app/control/ActionMessage.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/application/ProgramTestSupport.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/kavro-card/CardImageMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace
{
using programtest::countWindows;
using programtest::describeWindows;
using programtest::isMainWindow;
using programtest::Program;

/** The waits' cap: it only ends a hung test. */
constexpr int patience = 180000;

class LaterStartAtQuitTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        startDesk(applicationtest::contractWorld(), "alice");
        controller->quitRequest = [this] { ++quits; };
        for (const char* name : { "run", "home", "work" })
            ASSERT_TRUE(folder.getChildFile(name).createDirectory());
        ::chmod(path("run").c_str(), 0700);
        kvcardkit::HolderDetails holder;
        holder.firstName = "Alice";
        holder.surname = "Martin";
        kvcardkit::CardImageMaker::make(holder, kvcardkit::GroupIdentity::make()).image.save(path("card.json"));
        // Not a document: the program that reads it says so in an alert of its own.
        ASSERT_TRUE(folder.getChildFile("work/broken.kvx").replaceWithText("not a kavro document"));
    }

    std::string path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    std::vector<std::string> settings() const
    {
        return { "HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path("run"), "TARNIL_CARD_IMAGE=" + path("card.json"),
                 "KAVROLANG=en" };
    }

    /** Posts the message as the application's broadcaster does: after what is already posted. */
    void post(const juce::String& message)
    {
        auto* target = controller.get();
        juce::MessageManager::callAsync([target, message] { target->actionListenerCallback(message); });
    }

    static bool readTheFile(long pid)
    {
        return countWindows(pid, [](const std::string& name) { return name == "Error: Document Parsing Failure"; }) ==
               1;
    }

    int quits = 0;
};

// The close reaches the controller after the line has come and before it is handled: the instance that ends
// does not take it, and the later start runs as the program with its file.
TEST_F(LaterStartAtQuitTest, AFileHandedOverAsTheQuitIsDecidedOpensInAProgramThatStays)
{
    auto claim = singleinstance::claim(path("run"), {});
    ASSERT_EQ(claim.outcome, singleinstance::Outcome::listening);
    // As the application: from the quit's decision on, it takes no later start.
    controller->onQuitDecided = [&claim] { claim.server.reset(); };
    std::atomic<int> linesReceived { 0 };
    // The application's answer to later starts, over this desk's controller.
    auto answer =
        laterstarts::handler({ [this] { return !controller->isQuitDecided(); },
                               [this](const juce::String& commandLine)
                               {
                                   for (const auto& message : TarnilToolApplication::startMessages(commandLine, false))
                                       post(message);
                               } });
    claim.server->start(
        [this, answer, &linesReceived](const juce::String& commandLine, std::shared_ptr<singleinstance::Reply> reply)
        {
            ++linesReceived;
            post(actionmessage::make("CLICK", "av_Exit"));
            answer(commandLine, std::move(reply));
        });

    Program later({ "broken.kvx" }, settings(), path("work"));
    ASSERT_TRUE(later.started());
    const bool settled =
        guitest::pumpMessagesUntil([&] { return later.hasEnded() || readTheFile(later.pid()); }, patience);
    EXPECT_TRUE(settled) << describeWindows();
    EXPECT_EQ(linesReceived.load(), 1);
    EXPECT_EQ(quits, 1) << "the close was not decided";
    EXPECT_FALSE(later.hasEnded()) << "the later start ended as if its file had been taken: " << later.howItEnded();
    EXPECT_TRUE(readTheFile(later.pid())) << "the file was never read:" << describeWindows();
    EXPECT_EQ(countWindows(later.pid(), isMainWindow), 1) << "the later start does not run as the program";
    EXPECT_TRUE(singleinstance::connectTo(singleinstance::socketPath(path("run"))).isValid())
        << "nothing takes the starts after it";
}
} // namespace
