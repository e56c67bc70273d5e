// An accepted copy refused because its seal does not check, through the real controller and window against the
// portal emulator, in English and in French: Alice renewed her card, so the portal publishes another key for her
// than the one that sealed the contract Dave accepted. The refusal is told as such, once, never as a failed
// connection; the next starts leave the copy at the portal; once the portal publishes her key again, the next
// start fetches and writes it.

#include "tests/app/control/DeskInLanguage.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/app/control/SignatureForgery.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class TrustRefusalDesk : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(controllertest::demoWorld(), "dave"));
        // Alice's card was renewed: the portal publishes the new card's key, not the one that sealed her contract.
        portal->renewCertificate("alice", controllertest::strayPerson("alice").certificateDer);
    }

    /** The program ends and starts again in the same folder, as a start without a command line does. */
    void restart()
    {
        controller->stopBackgroundWork();
        window.reset();
        SignaturesListBoxModel::instance().setList(nullptr);
        controller.reset();
        mark = lastSequence();
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        useTestClock(*controller->signatureChecker);
        window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
        controller->identifyUser();
        controller->getIncoming().show();
    }

    /** Waits until the start has asked the directory and its jobs have ended. */
    void waitForTheStartsLook()
    {
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return requestsSinceMark(kvportal::Route::Directory) > 0; },
                                               controllertest::portalPatience))
            << "the start asks the directory about the refusal once";
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->getWorkerPool().getNumJobs() == 0; },
                                               controllertest::portalPatience));
        drainMessages();
    }

    std::uint64_t lastSequence() const
    {
        const auto all = portal->requests();
        return all.empty() ? 0 : all.back().sequence;
    }

    int requestsSinceMark(kvportal::Route route) const
    {
        const auto since = portal->requestsSince(mark);
        return int(std::count_if(since.begin(), since.end(),
                                 [route](const kvportal::RequestRecord& record) { return record.route == route; }));
    }

    /** The alerts shown, each "title / text", that tell a refusal on trust. */
    static juce::StringArray trustAlertsIn(const juce::StringArray& alerts)
    {
        juce::StringArray told;
        for (const auto& alert : alerts)
            if (alert.startsWith(TRANS("Document refused: a signature could not be checked") + " / "))
                told.add(alert);
        return told;
    }

    /** What the alert must say: the document, the person, why, that trying again does not help, what to do. */
    void expectTheRefusalTold(const juce::String& alert) const
    {
        EXPECT_FALSE(alert.contains(TRANS("UNABLE to fetch remote Document, Communication ERROR"))) << alert;
        EXPECT_TRUE(alert.contains("AD-2027-005")) << alert;
        EXPECT_TRUE(alert.contains("Works contract 2027")) << alert;
        EXPECT_TRUE(alert.contains(uid)) << alert;
        EXPECT_TRUE(alert.contains(juce::String(controllertest::demoWorld().person("alice")->bannerText()))) << alert;
        EXPECT_TRUE(alert.contains(TRANS("It was made with a key the portal does not publish for this person now. A "
                                         "card of theirs that has been renewed since gives such a signature, and so "
                                         "does a forgery.")))
            << alert;
        EXPECT_TRUE(alert.contains(TRANS("Trying again will not change this: the copy is not fetched again until the "
                                         "portal's directory changes for this person. Ask the sender to send the "
                                         "document again.")))
            << alert;
    }

    /** The next start leaves the refused copy at the portal and tells nothing more. */
    void expectTheNextStartLeavesIt()
    {
        restart();
        ASSERT_NO_FATAL_FAILURE(waitForTheStartsLook());
        EXPECT_EQ(requestsSinceMark(kvportal::Route::StoreDocument), 0) << "the refused copy is fetched again";
        const auto alerts = dismissAlerts();
        EXPECT_TRUE(trustAlertsIn(alerts).isEmpty()) << alerts.joinIntoString("\n");
        EXPECT_TRUE(controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid))
            << "the accepted document stays in the record";
        EXPECT_TRUE(documentFile().isEmpty()) << documentFile();
    }

    /** Alice's key published again: the next start fetches and writes the copy. */
    void expectTheCopyOnceHerKeyIsPublished()
    {
        portal->renewCertificate("alice", controllertest::demoWorld().person("alice")->certificateDer);
        restart();
        ASSERT_TRUE(
            guitest::pumpMessagesUntil([&] { return documentFile().isNotEmpty(); }, controllertest::portalPatience))
            << "the copy is fetched once the directory changed";
        const auto alerts = dismissAlerts();
        EXPECT_TRUE(trustAlertsIn(alerts).isEmpty()) << alerts.joinIntoString("\n");
        EXPECT_FALSE(controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid));
    }

    std::uint64_t mark = 0;
};

using TrustRefusalTest = desklanguage::InParameterLanguage<TrustRefusalDesk>;

// The holder's own fetch, after Accept: the alert tells the refusal for what it is.
TEST_P(TrustRefusalTest, AFetchRefusedOnTrustIsToldAsSuchThenLeftAtThePortalUntilTheDirectoryChanges)
{
    if (juce::String(GetParam()) == "fr")
    {
        ASSERT_NE(TRANS("Document refused: a signature could not be checked"),
                  "Document refused: a signature could not be checked")
            << "the French table is in use";
    }
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    EXPECT_FALSE(controller->getIncoming().fetch(uid));
    const auto alerts = dismissAlerts();
    ASSERT_EQ(alerts.size(), 1) << alerts.joinIntoString("\n");
    const auto told = trustAlertsIn(alerts);
    ASSERT_EQ(told.size(), 1) << "titled as a refusal: " << alerts[0];
    expectTheRefusalTold(told[0]);
    EXPECT_TRUE(documentFile().isEmpty()) << documentFile();

    ASSERT_NO_FATAL_FAILURE(expectTheNextStartLeavesIt());
    ASSERT_NO_FATAL_FAILURE(expectTheNextStartLeavesIt());
    ASSERT_NO_FATAL_FAILURE(expectTheCopyOnceHerKeyIsPublished());
}

// An accept whose copy was not fetched before the program ended: the next start fetches it, tells the refusal
// once, and the start after it fetches it no more.
TEST_P(TrustRefusalTest, AnAcceptedCopyRefusedOnTrustAtAStartIsToldOnce)
{
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    restart();
    ASSERT_TRUE(guitest::pumpMessagesUntil([] { return !controllertest::alertWindows().isEmpty(); },
                                           controllertest::portalPatience))
        << "the refusal is told";
    const auto told = trustAlertsIn(dismissAlerts());
    ASSERT_EQ(told.size(), 1);
    expectTheRefusalTold(told[0]);

    ASSERT_NO_FATAL_FAILURE(expectTheNextStartLeavesIt());
    ASSERT_NO_FATAL_FAILURE(expectTheCopyOnceHerKeyIsPublished());
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, TrustRefusalTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
