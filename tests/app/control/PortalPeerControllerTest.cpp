// What a real portal can do to the holder's open document, through the real
// controller, main window and views, against the portal emulator on a port
// of its own: Dave of the demo world, whose user id is not standalone, is
// invited by Alice to sign a contract that Bob signs too.

#include "app/control/GatedOperations.h"
#include "model/base/Enumerations.h"
#include "services/parser/DocumentUserState.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"
#include "views/journal/JournalView.h"

#include <gtest/gtest.h>

namespace
{
using controllertest::bytesOf;
using controllertest::DialogClicker;
using kvinterfaces::DocumentUserState;

using controllertest::contractText;
using controllertest::demoWorld;
using controllertest::portalPatience;

class PortalPeerControllerTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(demoWorld(), "dave"));
        ASSERT_TRUE(controller->getDisplayName().contains("Dave")) << controller->getDisplayName();
    }

    DocumentUserState shownState() const
    {
        const auto copy = controller->document.copy();
        return copy == nullptr ? DocumentUserState::Unknown : copy->getDocumentState();
    }
};

// A holder whose user id carries a partition prefix accepts, opens and signs; the signed
// document stays monitored while Bob has not signed, until the portal says it is final.
TEST_F(PortalPeerControllerTest, PrefixedHolderSignsAndMonitoringGoesOnUntilFinal)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    ASSERT_EQ(signatureCount(bytesOf(file)), 1);

    click("av_Open");
    ASSERT_EQ(controller->document.content(), contractText) << "Dave may open his accepted copy";
    EXPECT_TRUE(controller->document.isInvited()) << "Dave's invitation is found under his prefixed user id";

    DialogClicker clicker;
    clicker.answer("OK");
    click("av_Sign/Contract");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return signatureCount(bytesOf(file)) == 2; }, portalPatience))
        << "Dave's signature reaches his file; told: " << dismissAlerts().joinIntoString(" | ").toStdString();
    for (const auto& seen : clicker.seen)
        EXPECT_FALSE(seen.title.containsIgnoreCase("Failure")) << seen.title << " / " << seen.text;
    EXPECT_EQ(shownState(), DocumentUserState::UnderDistribution);

    // Bob has not signed: the document is not final, so its progress is still watched.
    EXPECT_TRUE(controller->document.isMonitoring());
    EXPECT_TRUE(controller->background().isRunning(BackgroundWork::Timer::progress));

    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return shownState() == DocumentUserState::Final; }, portalPatience))
        << "the completed document is merged by monitoring";
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return !controller->background().isRunning(BackgroundWork::Timer::progress); }, portalPatience));
    EXPECT_EQ(stateOf(bytesOf(file)), DocumentUserState::Final);
    EXPECT_EQ(signatureCount(bytesOf(file)), 2) << "the merge keeps Dave's signature";
    EXPECT_TRUE(journalTexts().contains("Final state")) << journalTexts();
}

// The portal rejects the registered document: monitoring merges it into the file, shows it and stops.
TEST_F(PortalPeerControllerTest, RejectionAfterRegistrationIsMergedShownAndEndsMonitoring)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    ASSERT_EQ(shownState(), DocumentUserState::UnderDistribution);
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return controller->background().isRunning(BackgroundWork::Timer::progress); }, portalPatience))
        << "a registered document is monitored";

    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Rejected);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return shownState() == DocumentUserState::Rejected; }, portalPatience))
        << "the rejection is merged into the shown copy";
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return !controller->background().isRunning(BackgroundWork::Timer::progress); }, portalPatience))
        << "monitoring stops at the rejection";
    EXPECT_FALSE(controller->document.isMonitoring());
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return stateOf(bytesOf(file)) == DocumentUserState::Rejected; },
                                           portalPatience))
        << "the rejection is written to the holder's file";
    EXPECT_TRUE(journalTexts().contains("Final state")) << journalTexts();
}

// Accept and refuse name what the portal said to their own call, not another call's earlier failure.
TEST_F(PortalPeerControllerTest, AcceptAndRefuseReportTheirOwnCallsError)
{
    struct Row
    {
        const char* name;
        kvportal::Route route;
        void (*operation)(AppController&, juce::String&);
        const char* said;
    };
    const Row rows[] = {
        { "accept", kvportal::Route::IncomingAccept, &gatedoperations::accept, "accept desk closed" },
        { "refuse", kvportal::Route::IncomingRefuse, &gatedoperations::refuse, "refusal desk closed" },
    };
    controller->stopBackgroundWork();
    const auto name = listedUid();
    ASSERT_TRUE(name.isNotEmpty());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Another call fails first, and leaves its error as the process-wide last one.
        fault(kvportal::Route::StoreList, kvportal::FaultAction::status(503, "listing trouble"));
        EXPECT_ANY_THROW(controller->services.factory->getIncomingDocumentStore()->listDocuments());
        portal->clearFaults();

        fault(row.route, kvportal::FaultAction::status(500, row.said));
        controller->getIncoming().selectedUid = name;
        juce::String status;
        row.operation(*controller, status);
        portal->clearFaults();
        EXPECT_TRUE(status.startsWith("ERROR")) << status;
        EXPECT_TRUE(status.contains(row.said)) << status;
        EXPECT_FALSE(status.contains("listing trouble")) << status;
    }
    EXPECT_EQ(listedUid(), name) << "a failed answer leaves the document offered";
}
} // namespace
