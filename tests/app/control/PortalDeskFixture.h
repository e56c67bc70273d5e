#pragma once

// One holder at the program against the portal emulator on a port of its own:
// the real controller and main window over a service factory aimed at that
// portal, the holder's emulated card in a reader, the world's documents
// seeded, and the working folder (where fetched documents go) a temporary one.

#include "app/application/LaterStarts.h"
#include "app/application/TarnilToolApplication.h"
#include "app/control/GatedOperations.h"
#include "app/control/common/ActionMessage.h"
#include "model/base/Utf8Codec.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IIncomingDocumentStore.h"
#include "services/parser/DocumentUserState.h"
#include "services/signer/SignatureChecker.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/app/control/HeldPortal.h"
#include "tests/support/StartedEmulator.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/SeedRegistrar.h"
#include "tools/portal/World.h"
#include "tools/portal/WorldSeeder.h"
#include "views/journal/JournalView.h"
#include "views/signatures/AcceptedCopiesPanel.h"
#include "views/signatures/SignatureView.h"
#include "views/signatures/SignaturesListBoxModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace controllertest
{
/** The waits' cap in a desk against the portal: it only ends a hung test (a progress tick comes every few seconds). */
inline constexpr int portalPatience = 120000;

/** Every text the component and its children show in labels and editors, depth first. */
inline void collectTexts(juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        texts.add(label->getText());
    else if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
        texts.add(editor->getText());
    for (auto* child : component.getChildren())
        collectTexts(*child, texts);
}

class PortalDeskFixture : public ::testing::Test
{
protected:
    /**
        The desk of the person, with the world served and its seed documents registered; with a seed home,
        the senders' registered files are written under it ("<home>/<sender>/...").
    */
    void startDesk(const kvportal::World& world, const std::string& personId, const std::string& seedHome = {})
    {
        folder = juce::File::createTempFile("tarnil-desk");
        ASSERT_TRUE(folder.createDirectory());
        previousFolder = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();

        const auto* person = world.person(personId);
        ASSERT_NE(person, nullptr) << personId;
        readers.clear();
        const auto reader = readers.addReader(kvcardkit::EmulatedReaders::imageReaderName);
        readers.insertCard(reader, person->cardImage);

        portal = tarniltest::startedEmulator(world);
        ASSERT_TRUE(portal->running());
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        useTestClock(*controller->services.signatureChecker);
        kvportal::WorldSeeder seeder(world, std::make_unique<kvportal::ModelSeedRegistrar>(world, portal->baseUrl()));
        ASSERT_EQ(seeder.seed(seedHome), int(world.documents.size()));

        window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
        controller->identifyUser();
        ASSERT_FALSE(controller->getDisplayName().startsWith("ERROR")) << controller->getDisplayName();
    }

    /** The desk of the person in a world of one seed document, whose submission is remembered. */
    void startDeskOnTheOneDocument(const kvportal::World& world, const std::string& personId)
    {
        ASSERT_NO_FATAL_FAILURE(startDesk(world, personId));
        const auto state = portal->snapshot();
        ASSERT_EQ(state.documents.size(), 1u);
        submissionUid = state.documents.front().submissionUid;
    }

    void TearDown() override
    {
        if (controller != nullptr)
            controller->stopBackgroundWork();
        dismissAlerts();
        window.reset();
        // The list model is one for the process: it must not point into a controller that is gone.
        SignaturesListBoxModel::instance().setList(nullptr);
        controller.reset();
        if (portal != nullptr)
            portal->stop();
        readers.clear();
        if (previousFolder != juce::File())
            previousFolder.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    /** The one document in the holder's incoming store, by its listed name. */
    juce::String listedUid() const
    {
        const auto listed = controller->services.factory->getIncomingDocumentStore()->listDocuments();
        EXPECT_EQ(listed.size(), 1u);
        if (listed.empty())
            return {};
        return juce::String::fromUTF8(kvutils::toUtf8(listed.front().getName()).c_str());
    }

    /** The holder accepts the incoming document, which uid names from then on. */
    void acceptListed()
    {
        uid = listedUid();
        ASSERT_TRUE(uid.isNotEmpty());
        controller->getIncoming().selectedUid = uid;
        juce::String status;
        gatedoperations::accept(*controller, status);
        ASSERT_TRUE(status.startsWith("OK:")) << status;
    }

    /** The holder accepts the incoming document; it is fetched to its file and shown. */
    void acceptAndFetch()
    {
        ASSERT_NO_FATAL_FAILURE(acceptListed());
        controller->getIncoming().fetchAndLoad(uid);
        file = juce::File(controller->document.path().isNotEmpty() ? controller->document.path() : documentFile());
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        dismissAlerts();
    }

    juce::String documentFile() const
    {
        for (const auto& child : folder.findChildFiles(juce::File::findFiles, false, "*.kvx"))
            return child.getFullPathName();
        return {};
    }

    /** The state of the copy in the bytes for the holder; Unknown when it does not parse. */
    kvinterfaces::DocumentUserState stateOf(const std::string& bytes) const
    {
        const auto copy =
            controller->services.parser->parseDocumentCopy(bytes, controller->getCardHolder().getUserId());
        return copy == nullptr ? kvinterfaces::DocumentUserState::Unknown : copy->getDocumentState();
    }

    /** Below the Incoming list, the accepted documents whose copy is not in the folder; none when not shown. */
    AcceptedCopiesPanel* acceptedCopiesPanel() const
    {
        if (controller->views.signatureView == nullptr)
            return nullptr;
        for (auto* child : controller->views.signatureView->getChildren())
            if (auto* panel = dynamic_cast<AcceptedCopiesPanel*>(child); panel != nullptr && panel->isVisible())
                return panel;
        return nullptr;
    }

    /** The row of the document uid below the Incoming list, as shown; none when it is not. */
    std::optional<AcceptedCopyEntry> acceptedCopyShown(const juce::String& documentUid) const
    {
        if (auto* panel = acceptedCopiesPanel())
            for (const auto& entry : panel->entries())
                if (entry.uid.equalsIgnoreCase(documentUid))
                    return entry;
        return std::nullopt;
    }

    /** What the Journal view shows, one text per line. */
    juce::String journalTexts() const
    {
        juce::StringArray texts;
        if (controller->views.journalView != nullptr)
            collectTexts(*controller->views.journalView, texts);
        return texts.joinIntoString("\n");
    }

    int signatureCount(const std::string& bytes) const { return controllertest::signatureCount(*controller, bytes); }

    void click(const juce::String& id) { controller->actionListenerCallback(actionmessage::make("CLICK", id)); }

    /**
        The program's answer to later starts over this desk's controller: their messages handed to it at once, as
        the application does; each line counted as it is sent on.
    */
    laterstarts::Receiver laterStartReceiver(std::atomic<int>& linesSentOn)
    {
        return laterstarts::overController([this] { return controller.get(); },
                                           [this, &linesSentOn](const juce::String& commandLine)
                                           {
                                               ++linesSentOn;
                                               // As the program does: handed to the controller at once.
                                               for (const auto& message :
                                                    TarnilToolApplication::startMessages(commandLine, false))
                                                   controller->actionListenerCallback(message);
                                           });
    }

    /** Every request of the route meets the action until the faults are cleared. */
    void fault(kvportal::Route route, kvportal::FaultAction action)
    {
        faultEveryRequest(*portal, route, std::move(action));
    }

    /**
        The checker's directory minute on the test's clock, which moves only by the minutes the test lets
        pass: however slow the machine, "within the minute" holds until the test says otherwise.
    */
    void useTestClock(kvservice::SignatureChecker& checker)
    {
        checker.useClock(
            [minutes = minutesPassed, stepping = everyLookAMinuteLater, start = std::chrono::steady_clock::now()]
            {
                if (*stepping)
                    ++*minutes;
                return start + std::chrono::minutes(minutes->load());
            });
    }

    /** Runs every message posted so far. */
    static void drainMessages()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([done] { *done = true; });
        guitest::pumpMessagesUntil([&] { return done->load(); }, 120000);
    }

    /** The portal's directory may be asked again. */
    void letAMinutePass() { ++*minutesPassed; }

    /** Every look at the clock finds a minute passed: each check that meets a doubt asks the portal, once. */
    void letAMinutePassAtEveryLook() { *everyLookAMinuteLater = true; }

    /** Titles and texts of the alerts shown without waiting, then closes them. */
    static juce::StringArray dismissAlerts() { return takeShownAlerts(); }

    kvcardkit::EmulatedReaders& readers = kvcardkit::EmulatedReaders::instance();
    juce::File folder;
    juce::File previousFolder;
    std::unique_ptr<kvportal::PortalEmulator> portal;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<TarnilToolApplication::MainWindow> window;
    juce::String uid;
    juce::File file;
    /** The portal's submission of the one seed document, after startDeskOnTheOneDocument. */
    std::string submissionUid;
    std::shared_ptr<std::atomic<int>> minutesPassed = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> everyLookAMinuteLater = std::make_shared<std::atomic<bool>>(false);
};
} // namespace controllertest
