// Accepted copies refused because a signature or seal does not check, through the real controller and window
// against the portal emulator, in English and in French, with Dave of the demo world at his desk.
// A key question waits for the portal's directory: Alice renewed her card, so the portal publishes another key
// for her than the one that sealed the contract Dave accepted. The refusal is told as such, once, never as a
// failed connection; the next starts leave the copy at the portal; once the portal publishes her key again, the
// next start fetches and writes it. A damaged copy (one byte of Alice's signature value changed) may come whole
// another time: it is asked for again at the next starts, a few at most, then said plainly; the Incoming view
// names it with why, and asks the portal again at the holder's click.

#include "app/control/common/ActionMessage.h"
#include "app/control/common/ViewCalls.h"
#include "app/followup/AcceptanceLedger.h"
#include "app/followup/UnfetchedCopies.h"
#include "app/text/WideText.h"
#include "model/items/CompositeItem.h"
#include "tests/app/control/ControllerTestSupport.h"
#include "tests/app/control/DeskInLanguage.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/app/control/SignatureForgery.h"
#include "tools/portal/ItemBytes.h"
#include "views/signatures/AcceptedCopyRow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
class TrustRefusalDesk : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startDeskOnTheOneDocument(controllertest::demoWorld(), "dave")); }

    /** The program ends and starts again in the same folder, as a start without a command line does. */
    void restart()
    {
        controller->stopBackgroundWork();
        window.reset();
        SignaturesListBoxModel::instance().setList(nullptr);
        controller.reset();
        mark = portal->lastRequestSequence();
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        useTestClock(*controller->services.signatureChecker);
        window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
        controller->identifyUser();
        controller->getIncoming().show();
    }

    /** Waits until the start has looked for the accepted document at the portal, and its jobs have ended. */
    void waitForTheStartsLook()
    {
        const auto lookedFor = [&]
        {
            for (const auto& record : portal->requestsSince(mark))
                if (record.route == kvportal::Route::StoreExists && juce::String(record.name).equalsIgnoreCase(uid))
                    return true;
            return false;
        };
        ASSERT_TRUE(guitest::pumpMessagesUntil(lookedFor, controllertest::portalPatience))
            << "the start looks for the accepted document";
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return controller->background().pool().getNumJobs() == 0; },
                                               controllertest::portalPatience));
        drainMessages();
    }

    int requestsSinceMark(kvportal::Route route) const { return portal->countRequestsSince(mark, route); }

    /** The alerts shown, each "title / text", that tell a refusal on trust. */
    static juce::StringArray trustAlertsIn(const juce::StringArray& alerts)
    {
        juce::StringArray told;
        for (const auto& alert : alerts)
            if (alert.startsWith(TRANS("Document refused: a signature could not be checked") + " / "))
                told.add(alert);
        return told;
    }

    /** The alert names the document, the person, and is no failed connection. */
    void expectTheDocumentAndPersonNamed(const juce::String& alert) const
    {
        EXPECT_FALSE(alert.contains(TRANS("UNABLE to fetch remote Document, Communication ERROR"))) << alert;
        EXPECT_TRUE(alert.contains("AD-2027-005")) << alert;
        EXPECT_TRUE(alert.contains("Works contract 2027")) << alert;
        EXPECT_TRUE(alert.contains(uid)) << alert;
        EXPECT_TRUE(alert.contains(juce::String(controllertest::demoWorld().person("alice")->bannerText()))) << alert;
    }

    std::uint64_t mark = 0;
};

/** Alice's card was renewed: the portal publishes the new card's key, not the one that sealed her contract. */
class TrustRefusalRenewedKeyDesk : public TrustRefusalDesk
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TrustRefusalDesk::SetUp());
        portal->renewCertificate("alice", controllertest::strayPerson("alice").certificateDer);
    }

    /** What the alert must say: the document, the person, why, that trying again does not help, what to do. */
    void expectTheRefusalTold(const juce::String& alert) const
    {
        expectTheDocumentAndPersonNamed(alert);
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
        EXPECT_GT(requestsSinceMark(kvportal::Route::Directory), 0) << "the start asks the directory about the refusal";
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
};

using TrustRefusalTest = desklanguage::InParameterLanguage<TrustRefusalRenewedKeyDesk>;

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

// The portal publishes no key for Alice now: the alert says so, not that her key was renewed.
TEST_P(TrustRefusalTest, ASignerThePortalPublishesNoKeyForIsToldAsSuch)
{
    portal->renewCertificate("alice", {});
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    EXPECT_FALSE(controller->getIncoming().fetch(uid));
    const auto told = trustAlertsIn(dismissAlerts());
    ASSERT_EQ(told.size(), 1);
    expectTheDocumentAndPersonNamed(told[0]);
    EXPECT_TRUE(
        told[0].contains(TRANS("The portal publishes no key for this person now: nothing says whose signature it is.")))
        << told[0];
    EXPECT_FALSE(told[0].contains(TRANS("It was made with a key the portal does not publish for this person now. A "
                                        "card of theirs that has been renewed since gives such a signature, and so "
                                        "does a forgery.")))
        << told[0];
    // A key question all the same: held until the directory changes.
    EXPECT_FALSE(controller->getAcceptances().heldBackOn(controller->getCardHolder().getUserId(), uid).empty());
}

/** The portal serves Alice's contract damaged: one byte of her signature value changed. */
class TrustRefusalDamagedCopyDesk : public TrustRefusalDesk
{
protected:
    /** The copy as the portal serves it, with one byte of Alice's signature value changed. */
    std::string damagedCopy() const
    {
        const auto genuine = controller->services.availableStore->getDocument(widetext::toWide(uid));
        auto items = kvportal::readItemSequence(genuine);
        // The contract's one signed row is Alice's: the others are invitations, with no value.
        for (auto& item : items)
        {
            auto* signature = dynamic_cast<kvdoc::CompositeItem*>(item.get());
            if (signature == nullptr || item->getTag() != "Doc%Signature" || !signature->contains("Value") ||
                !signature->contains("Signatory"))
                continue;
            auto& value = signature->findChild("Value");
            auto bytes = value.getValueBytes(nullptr);
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
            value.setValueBytes(bytes);
            const auto damaged = kvportal::writeItemSequence(items);
            EXPECT_NE(damaged, genuine);
            return damaged;
        }
        ADD_FAILURE() << "the copy carries no signature of Alice's";
        return genuine;
    }

    /** The next fetches of the copy, that many (-1: all), get the damaged one, or the bytes given. */
    void serveDamaged(int times, std::string damaged = {})
    {
        if (damaged.empty())
            damaged = damagedCopy();
        kvportal::FaultRule rule;
        rule.route = kvportal::Route::StoreDocument;
        rule.times = times;
        rule.action = kvportal::FaultAction::status(200, damaged);
        portal->addFault(rule);
    }

    /** The words of what comes after the refusal at that many starts. */
    static juce::String nextAt(int starts) { return UnfetchedCopies::nextAfterRefusal(starts); }

    /** The start's one refusal alert, told as a damaged copy that is asked for again (or no longer). */
    void expectTheDamageToldAt(int starts)
    {
        const auto told = trustAlertsIn(dismissAlerts());
        ASSERT_EQ(told.size(), 1) << "one alert for the start's one refusal";
        expectTheDocumentAndPersonNamed(told[0]);
        EXPECT_TRUE(told[0].contains(nextAt(starts))) << told[0];
        EXPECT_FALSE(told[0].contains(TRANS("Trying again will not change this: the copy is not fetched again until "
                                            "the portal's directory changes for this person. Ask the sender to send "
                                            "the document again.")))
            << told[0];
    }

    bool heldInTheRecord() const
    {
        return controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid);
    }

    /** Served damaged once, then whole: after told, the next start asks for the copy again and writes it. */
    void expectWrittenAtTheNextStart(const std::function<void()>& expectTold)
    {
        ASSERT_NO_FATAL_FAILURE(acceptListed());
        serveDamaged(1, damagedBytes);
        EXPECT_FALSE(controller->getIncoming().fetch(uid));
        ASSERT_NO_FATAL_FAILURE(expectTold());
        EXPECT_TRUE(documentFile().isEmpty()) << documentFile();

        restart();
        ASSERT_NO_FATAL_FAILURE(waitForTheStartsLook());
        ASSERT_EQ(requestsSinceMark(kvportal::Route::StoreDocument), 1) << "the next start asks for the copy once";
        ASSERT_TRUE(
            guitest::pumpMessagesUntil([&] { return documentFile().isNotEmpty(); }, controllertest::portalPatience))
            << "the whole copy is written";
        EXPECT_TRUE(dismissAlerts().isEmpty());
        EXPECT_FALSE(heldInTheRecord());
    }

    /** What the portal serves in place of the copy; empty: the copy with Alice's signature value damaged. */
    std::string damagedBytes;
};

using TrustRefusalDamagedCopyTest = desklanguage::InParameterLanguage<TrustRefusalDamagedCopyDesk>;

// One byte of Alice's signature value changed, once: a refusal on trust that asking again may change.
TEST_P(TrustRefusalDamagedCopyTest, ACopyDamagedOnceIsWrittenAtTheNextStart)
{
    expectWrittenAtTheNextStart([this] { expectTheDamageToldAt(1); });
}

// Bytes that are no document, once: refused by the gate, told as a refused copy, never as a failed connection.
TEST_P(TrustRefusalDamagedCopyTest, BytesThatAreNoDocumentAreToldAsARefusedCopyAndTheNextStartWritesIt)
{
    damagedBytes = "these bytes are no document at all";
    expectWrittenAtTheNextStart(
        [this]
        {
            const auto alerts = dismissAlerts();
            ASSERT_EQ(alerts.size(), 1) << alerts.joinIntoString("\n");
            EXPECT_TRUE(alerts[0].startsWith(TRANS("Document refused: the portal's copy was not taken") + " / "))
                << alerts[0];
            EXPECT_TRUE(alerts[0].contains(uid)) << alerts[0];
            EXPECT_TRUE(alerts[0].contains(TRANS("The portal's copy of the document was refused: "))) << alerts[0];
            EXPECT_TRUE(alerts[0].contains(nextAt(1))) << alerts[0];
        });
}

// An earlier program held a copy refused without a banner to ask the directory about: no change of the directory
// could ever lift that. The next start asks for the copy again, and writes it.
TEST_P(TrustRefusalDamagedCopyTest, AHoldWithoutABannerIsNotForGood)
{
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    AcceptanceLedger record(folder.getChildFile(".tarnil-accepted"));
    ASSERT_TRUE(record.holdBack(controller->getCardHolder().getUserId(), uid, "nobanner=unread"));

    restart();
    ASSERT_NO_FATAL_FAILURE(waitForTheStartsLook());
    ASSERT_EQ(requestsSinceMark(kvportal::Route::StoreDocument), 1) << "the start asks for the copy";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return documentFile().isNotEmpty(); }, controllertest::portalPatience))
        << "the copy is written";
    EXPECT_FALSE(heldInTheRecord());
}

// Served damaged every time: asked for once a start at three starts, each refusal told with what comes next, the
// last plainly; the fourth start asks no more, and the quit names the document with why.
TEST_P(TrustRefusalDamagedCopyTest, ACopyAlwaysDamagedIsAskedForAtAFewStartsThenSaidPlainly)
{
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    serveDamaged(-1);
    EXPECT_FALSE(controller->getIncoming().fetch(uid));
    ASSERT_NO_FATAL_FAILURE(expectTheDamageToldAt(1));
    for (int starts = 2; starts <= UnfetchedCopies::mostRefusedStarts; ++starts)
    {
        SCOPED_TRACE(starts);
        restart();
        ASSERT_NO_FATAL_FAILURE(waitForTheStartsLook());
        EXPECT_EQ(requestsSinceMark(kvportal::Route::StoreDocument), 1) << "asked for once a start";
        ASSERT_NO_FATAL_FAILURE(expectTheDamageToldAt(starts));
        // The start's view is the Incoming list, which names the document: no Retry against the alert's words.
        const auto row = acceptedCopyShown(uid);
        ASSERT_TRUE(row.has_value()) << "named below the Incoming list";
        EXPECT_TRUE(row->reference.isNotEmpty() && row->subject.isNotEmpty());
        EXPECT_NE(viewcalls::getDocUid(controller->views), uid);
    }
    ASSERT_NE(nextAt(UnfetchedCopies::mostRefusedStarts), nextAt(1));

    restart();
    ASSERT_NO_FATAL_FAILURE(waitForTheStartsLook());
    EXPECT_EQ(requestsSinceMark(kvportal::Route::StoreDocument), 0) << "no longer asked for on its own";
    EXPECT_TRUE(trustAlertsIn(dismissAlerts()).isEmpty());
    EXPECT_TRUE(heldInTheRecord()) << "the portal keeps it for the holder";
    const auto row = acceptedCopyShown(uid);
    ASSERT_TRUE(row.has_value()) << "named below the Incoming list";
    UnfetchedCopies::Row asked;
    asked.why = UnfetchedCopies::Why::refusedTooOften;
    asked.refusedStarts = UnfetchedCopies::mostRefusedStarts;
    EXPECT_EQ(row->why, UnfetchedCopies::whyOf(asked));

    const auto notice =
        controllertest::firstWaitedAlertOf([this] { click("av_Exit"); }, controllertest::portalPatience);
    ASSERT_TRUE(notice.isNotEmpty()) << "no notice at the quit";
    EXPECT_TRUE(notice.contains(TRANS("Accepted documents not in your folder"))) << notice;
    EXPECT_TRUE(notice.contains("AD-2027-005, Works contract 2027 (" + uid + ")")) << notice;
    EXPECT_TRUE(notice.contains(UnfetchedCopies::whyOf(asked))) << notice;
}

// After the refusal the Incoming view names the accepted document below the incoming documents, apart from
// them, with its reference, subject, sender and why; its button asks the portal again, which now serves the
// whole copy: it is written and shown.
TEST_P(TrustRefusalDamagedCopyTest, TheIncomingViewNamesTheRefusedCopyAndAsksThePortalAgain)
{
    controller->getIncoming().show();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !controller->getIncoming().entries()->isEmpty(); },
                                           controllertest::portalPatience))
        << "the document is listed";
    const auto listed = *controller->getIncoming().entries()->getFirst();
    ASSERT_NO_FATAL_FAILURE(acceptListed());
    serveDamaged(1);
    controller->getIncoming().takeOff(uid);
    controller->getIncoming().fetchAndLoad(uid);
    ASSERT_NO_FATAL_FAILURE(expectTheDamageToldAt(1));

    auto* panel = acceptedCopiesPanel();
    ASSERT_NE(panel, nullptr) << "the accepted document is named below the Incoming list";
    const auto row = acceptedCopyShown(uid);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->reference, widetext::toJuce(listed.senderReference));
    EXPECT_EQ(row->subject, widetext::toJuce(listed.title));
    EXPECT_EQ(row->sender, widetext::toJuce(listed.senderName));
    EXPECT_TRUE(row->sender.isNotEmpty());
    UnfetchedCopies::Row refused;
    refused.why = UnfetchedCopies::Why::refused;
    refused.refusedStarts = 1;
    EXPECT_EQ(row->why, UnfetchedCopies::whyOf(refused));
    // Apart from the incoming documents: not in their list, not selected, in a place of its own.
    for (const auto* entry : *controller->getIncoming().entries())
        EXPECT_NE(widetext::toJuce(entry->docUid), uid);
    EXPECT_TRUE(viewcalls::getSelectedDocUid(controller->views).isEmpty());
    for (auto* child : controller->views.signatureView->getChildren())
    {
        const bool aShownList = dynamic_cast<juce::ListBox*>(child) != nullptr && child->isVisible();
        EXPECT_FALSE(aShownList && child->getBounds().intersects(panel->getBounds())) << child->getName();
    }
    EXPECT_TRUE(controller->views.signatureView->getLocalBounds().contains(panel->getBounds()));

    juce::ListBox* list = nullptr;
    for (auto* child : panel->getChildren())
        if (auto* box = dynamic_cast<juce::ListBox*>(child))
            list = box;
    ASSERT_NE(list, nullptr);
    auto* shownRow = dynamic_cast<AcceptedCopyRow*>(list->getComponentForRowNumber(0));
    ASSERT_NE(shownRow, nullptr);
    EXPECT_EQ(shownRow->entry().uid, uid);
    juce::TextButton* ask = nullptr;
    for (auto* child : shownRow->getChildren())
        if (child->getName() == actionmessage::askAgainId)
            ask = dynamic_cast<juce::TextButton*>(child);
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->isShowing());
    EXPECT_EQ(ask->getButtonText(), TRANS("Ask the portal again"));

    ask->triggerClick();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return documentFile().isNotEmpty(); }, controllertest::portalPatience))
        << "asked again, the whole copy is written";
    EXPECT_EQ(controller->document.path(), documentFile()) << "and shown";
    EXPECT_EQ(acceptedCopiesPanel(), nullptr);
    EXPECT_FALSE(heldInTheRecord());
    EXPECT_TRUE(trustAlertsIn(dismissAlerts()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, TrustRefusalDamagedCopyTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });

INSTANTIATE_TEST_SUITE_P(InBothLanguages, TrustRefusalTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
