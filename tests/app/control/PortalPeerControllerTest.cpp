// What a real portal can do to the holder's open document, through the real
// controller, main window and views, against the portal emulator on a port
// of its own: Dave of the demo world, whose user id is not standalone, is
// invited by Alice to sign a contract that Bob signs too.

#include "app/application/TarnilToolApplication.h"
#include "app/control/ActionMessage.h"
#include "app/control/DispatchRules.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentUserState.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/SeedRegistrar.h"
#include "tools/portal/World.h"
#include "tools/portal/WorldSeeder.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
using controllertest::DialogClicker;
using kvinterfaces::DocumentUserState;

/** The waits' cap: it only ends a hung test (a progress tick comes every few seconds). */
constexpr int patience = 120000;
const char* const contractText = "The terms of the contract with Dave.";

const kvportal::World& demoWorld()
{
    static const kvportal::World world = []
    {
        const std::string folder = TARNIL_DEMO_WORLD_DIR;
        std::ifstream file(folder + "/world.json");
        std::stringstream text;
        text << file.rdbuf();
        auto spec = kvportal::WorldSpec::fromJson(text.str(), folder);
        kvportal::SeedDocument contract;
        contract.subject = "Works contract 2027";
        contract.reference = "AD-2027-005";
        contract.from = "alice";
        contract.to = { { "dave", 5, "Contractor" }, { "bob", 5, "Contractor" } };
        contract.content = contractText;
        contract.senderSigns = true;
        spec.documents = { contract };
        return kvportal::World::generate(spec);
    }();
    return world;
}

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData(block))
        return {};
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

void collectTexts(juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        texts.add(label->getText());
    else if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
        texts.add(editor->getText());
    for (auto* child : component.getChildren())
        collectTexts(*child, texts);
}

class PortalPeerControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        folder = juce::File::createTempFile("tarnil-portal-peer");
        ASSERT_TRUE(folder.createDirectory());
        previousFolder = juce::File::getCurrentWorkingDirectory();
        // Fetched documents are written to the working directory.
        folder.setAsCurrentWorkingDirectory();

        const auto* dave = demoWorld().person("dave");
        ASSERT_NE(dave, nullptr);
        readers.clear();
        const auto reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(reader, dave->cardImage);

        kvportal::installDocumentModel();
        kvportal::EmulatorOptions options;
        options.port = 0;
        portal = std::make_unique<kvportal::PortalEmulator>(options);
        portal->loadWorld(demoWorld());
        ASSERT_GT(portal->start(), 0);
        kvportal::WorldSeeder seeder(demoWorld(),
                                     std::make_unique<kvportal::ModelSeedRegistrar>(demoWorld(), portal->baseUrl()));
        ASSERT_EQ(seeder.seed(""), 1);
        const auto state = portal->snapshot();
        ASSERT_EQ(state.documents.size(), 1u);
        submissionUid = state.documents.front().submissionUid;

        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
        window->setVisible(true);
        controller->identifyUser();
        ASSERT_FALSE(controller->getDisplayName().startsWith("ERROR")) << controller->getDisplayName();
        ASSERT_TRUE(controller->getDisplayName().contains("Dave")) << controller->getDisplayName();
    }

    void TearDown() override
    {
        controller->stopBackgroundWork();
        dismissAlerts();
        window.reset();
        // The list model is one for the process: it must not point into a controller that is gone.
        SignaturesListBoxModel::instance().setList(nullptr);
        controller.reset();
        if (portal != nullptr)
            portal->stop();
        readers.clear();
        previousFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    /** The contract's name in Dave's incoming store. */
    juce::String listedUid() const
    {
        const auto listed = controller->getServiceFactory()->getIncomingDocumentStore()->listDocuments();
        EXPECT_EQ(listed.size(), 1u);
        if (listed.empty())
            return {};
        return juce::String::fromUTF8(kvutils::toUtf8(listed.front().getName()).c_str());
    }

    /** Dave accepts the contract; it is fetched to its file and shown. */
    void acceptAndFetch()
    {
        uid = listedUid();
        ASSERT_TRUE(uid.isNotEmpty());
        controller->selectedIncomingUid = uid;
        juce::String status;
        AppController::acceptOperation(*controller, status);
        ASSERT_TRUE(status.startsWith("OK:")) << status;
        controller->fetchAndLoadDocument(uid);
        file = juce::File(controller->detachedDocumentFile.isNotEmpty() ? controller->detachedDocumentFile
                                                                        : documentFile());
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        dismissAlerts();
    }

    juce::String documentFile() const
    {
        for (const auto& child : folder.findChildFiles(juce::File::findFiles, false, "*.kvx"))
            return child.getFullPathName();
        return {};
    }

    int signatureCount(const std::string& bytes) const
    {
        const auto copy = controller->documentParser->parseDocumentCopy(bytes, controller->getCardHolder().getUserId());
        int count = 0;
        for (const auto& signatory : copy->getSignatories())
            if (signatory != nullptr && !dispatchrules::isNullDate(signatory->getDateSigned()))
                ++count;
        return count;
    }

    DocumentUserState stateOf(const std::string& bytes) const
    {
        const auto copy = controller->documentParser->parseDocumentCopy(bytes, controller->getCardHolder().getUserId());
        return copy == nullptr ? DocumentUserState::Unknown : copy->getDocumentState();
    }

    DocumentUserState shownState() const
    {
        const auto copy = controller->getCurrentCopy();
        return copy == nullptr ? DocumentUserState::Unknown : copy->getDocumentState();
    }

    juce::String journalTexts() const
    {
        juce::StringArray texts;
        if (controller->journalView != nullptr)
            collectTexts(*controller->journalView, texts);
        return texts.joinIntoString("\n");
    }

    void click(const juce::String& id) { controller->actionListenerCallback(actionmessage::make("CLICK", id)); }

    void fault(kvportal::Route route, kvportal::FaultAction action)
    {
        kvportal::FaultRule rule;
        rule.route = route;
        rule.times = -1;
        rule.action = std::move(action);
        portal->addFault(rule);
    }

    /** Titles and texts of the alerts shown without waiting, then closes them. */
    static juce::StringArray dismissAlerts()
    {
        guitest::pumpMessages(300);
        juce::StringArray titles;
        for (auto* alert : controllertest::alertWindows())
        {
            titles.add(alert->getName() + " / " + alert->getDescription());
            alert->exitModalState(0);
        }
        guitest::pumpMessages(100);
        return titles;
    }

    kvcardkit::EmulatedReaders& readers = kvcardkit::EmulatedReaders::instance();
    juce::File folder;
    juce::File previousFolder;
    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<TarnilToolApplication::MainWindow> window;
    std::string submissionUid;
    juce::String uid;
    juce::File file;
};

// A holder whose user id carries a partition prefix accepts, opens and signs; the signed
// document stays monitored while Bob has not signed, until the portal says it is final.
TEST_F(PortalPeerControllerTest, PrefixedHolderSignsAndMonitoringGoesOnUntilFinal)
{
    acceptAndFetch();
    ASSERT_EQ(signatureCount(bytesOf(file)), 1);

    click("av_Open");
    ASSERT_EQ(controller->getDecryptedContent(), contractText) << "Dave may open his accepted copy";
    EXPECT_TRUE(controller->isInvited()) << "Dave's invitation is found under his prefixed user id";

    DialogClicker clicker;
    clicker.answer("OK");
    click("av_Sign/Contract");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return signatureCount(bytesOf(file)) == 2; }, patience))
        << "Dave's signature reaches his file; told: " << dismissAlerts().joinIntoString(" | ").toStdString();
    for (const auto& seen : clicker.seen)
        EXPECT_FALSE(seen.title.containsIgnoreCase("Failure")) << seen.title << " / " << seen.text;
    EXPECT_EQ(shownState(), DocumentUserState::UnderDistribution);

    // Bob has not signed: the document is not final, so its progress is still watched.
    EXPECT_TRUE(controller->isMonitoring());
    EXPECT_TRUE(controller->hasProgressTimer());

    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Completed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return shownState() == DocumentUserState::Final; }, patience))
        << "the completed document is merged by monitoring";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !controller->hasProgressTimer(); }, patience));
    EXPECT_EQ(stateOf(bytesOf(file)), DocumentUserState::Final);
    EXPECT_EQ(signatureCount(bytesOf(file)), 2) << "the merge keeps Dave's signature";
    EXPECT_TRUE(journalTexts().contains("Final state")) << journalTexts();
}

// The portal rejects the registered document: monitoring merges it into the file, shows it and stops.
TEST_F(PortalPeerControllerTest, RejectionAfterRegistrationIsMergedShownAndEndsMonitoring)
{
    acceptAndFetch();
    ASSERT_EQ(shownState(), DocumentUserState::UnderDistribution);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->hasProgressTimer(); }, patience))
        << "a registered document is monitored";

    portal->forceDocumentStatus(submissionUid, kvdoc::DocumentStatus_Rejected);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return shownState() == DocumentUserState::Rejected; }, patience))
        << "the rejection is merged into the shown copy";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !controller->hasProgressTimer(); }, patience))
        << "monitoring stops at the rejection";
    EXPECT_FALSE(controller->isMonitoring());
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([&] { return stateOf(bytesOf(file)) == DocumentUserState::Rejected; }, patience))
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
        { "accept", kvportal::Route::IncomingAccept, &AppController::acceptOperation, "accept desk closed" },
        { "refuse", kvportal::Route::IncomingRefuse, &AppController::refuseOperation, "refusal desk closed" },
    };
    controller->stopBackgroundWork();
    const auto name = listedUid();
    ASSERT_TRUE(name.isNotEmpty());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Another call fails first, and leaves its error as the process-wide last one.
        fault(kvportal::Route::StoreList, kvportal::FaultAction::status(503, "listing trouble"));
        EXPECT_ANY_THROW(controller->getServiceFactory()->getIncomingDocumentStore()->listDocuments());
        portal->clearFaults();

        fault(row.route, kvportal::FaultAction::status(500, row.said));
        controller->selectedIncomingUid = name;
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
