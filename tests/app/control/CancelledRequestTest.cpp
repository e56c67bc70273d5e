// What became of a request the holder stopped waiting for, told on the status line in the holder's language,
// through the real controller and window against the portal emulator, which carries the request out after the
// Cancel (it holds the reply, or the request itself until the test lets it go). One Cancel ends the action: no
// progress window opens from it. A request the portal carries out after the first look is "not yet", then
// "carried out" with no click, never "not carried out". What the portal accepted reaches the holder's folder,
// after a restart too; after a signature the portal made, Sign is disabled.

#include "app/application/TarnilToolApplication.h"
#include "app/control/GatedOperations.h"
#include "app/control/common/ViewCalls.h"
#include "app/followup/OutcomeWords.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"
#include "services/factory/ServiceFactory.h"
#include "services/interfaces/IAvailableDocumentStore.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tests/app/control/DemoDeskFixture.h"
#include "tests/app/control/LineHistory.h"
#include "tests/gui/SettledSize.h"
#include "views/document/KvDocView.h"
#include "views/envelope/EnvelopeView.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"
#include "views/signatures/SignatureView.h"
#include "views/signatures/SignaturesListBoxModel.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace
{
using controllertest::bytesOf;
using controllertest::findNamed;
using controllertest::Script;
using portaloutcome::Outcome;
using portaloutcome::Request;

/** The Cancel of the progress window shown, when one is. */
juce::TextButton* progressCancel()
{
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    if (window == nullptr || controllertest::buttonNamed(*window, "OK") != nullptr)
        return nullptr;
    return controllertest::buttonNamed(*window, TRANS("Cancel"));
}

/** Counts the progress windows that come after the one named at the start, each once, until stopped. */
class LaterProgressWindows : public juce::Timer
{
public:
    ~LaterProgressWindows() override { stopTimer(); }

    void startAfter(juce::Component* cancelled)
    {
        last = cancelled;
        startTimer(10);
    }

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr || progressCancel() == nullptr || modal == last.getComponent())
            return;
        last = modal;
        ++count;
        titles.add(modal->getName());
    }

    int count = 0;
    juce::StringArray titles;

private:
    juce::Component::SafePointer<juce::Component> last;
};

/** Dave is offered two documents by Alice: one to accept, one left on the list. */
const kvportal::World& cancelledRequestTwoOffers()
{
    static const kvportal::World world = []
    {
        auto spec = controllertest::demoSpec();
        kvportal::SeedDocument first;
        first.subject = "Works contract 2027";
        first.reference = "AD-2027-005";
        first.from = "alice";
        first.to = { { "dave", 5, "Contractor" } };
        first.content = controllertest::contractText;
        first.senderSigns = true;
        auto second = first;
        second.subject = "Site plan 2027";
        second.reference = "AD-2027-006";
        second.content = "The site plan.";
        spec.documents = { first, second };
        return kvportal::World::generate(spec);
    }();
    return world;
}

/** The holder's language is the parameter: each language runs in a process of its own. */
class CancelledRequestTest : public controllertest::DemoDeskFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", GetParam(), 1);
        ASSERT_NO_FATAL_FAILURE(startDaveDesk());
    }

    void TearDown() override
    {
        later.stopTimer();
        history.stopTimer();
        history.lines.clear();
        watchdog.reset();
        DemoDeskFixture::TearDown();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }

    static juce::String infoLine(juce::Component* view)
    {
        auto* editor = view == nullptr ? nullptr : dynamic_cast<juce::TextEditor*>(findNamed(*view, "infoText"));
        if (editor == nullptr)
            return {};
        // A line cut to its place is whole in its tooltip.
        return editor->getTooltip().isNotEmpty() ? editor->getTooltip() : editor->getText();
    }

    /** The Signatures view's line, where what became of a request is told. */
    juce::String statusLine() const
    {
        // The history may still read it while no program runs, between a quit and the next start.
        return controller == nullptr ? juce::String() : infoLine(controller->views.signatureView.getComponent());
    }
    /** The Envelope view's line, which names the file a fetched copy went to. */
    juce::String envelopeLine() const { return infoLine(controller->views.envelopeView.getComponent()); }

    /** The Document tab's line, where the holder who signed there reads what became of the signature. */
    juce::String documentLine() const
    {
        auto* editor = dynamic_cast<juce::TextEditor*>(findNamed(*controller->views.docView, "doc_title"));
        return editor == nullptr ? juce::String() : editor->getText();
    }

    /** Pumps until the status line tells the outcome; true when it did. */
    bool told(Request request, Outcome outcome, const juce::String& name)
    {
        return toldWords(portaloutcome::statusLine(request, outcome, listedName(name)));
    }

    /**
        An accept carried out is told by its own line or, when the fetch ends first, by the line of its copy in the
        holder's folder, which only a carried-out accept brings and which takes the place of the other at once.
    */
    bool toldAcceptCarriedOut(const juce::String& name)
    {
        const auto carriedOut = portaloutcome::statusLine(Request::accept, Outcome::carriedOut, listedName(name));
        const auto fetched = portaloutcome::fetchedLine(listedName(name), {});
        return guitest::pumpMessagesUntil([&] { return history.said(carriedOut) || history.said(fetched); }, patience);
    }

    /** The document the portal names name, as the lines name it: as the incoming list does. */
    juce::String listedName(const juce::String& name) const
    {
        const auto listed = controller->views.signatureStatus.nameOf(name);
        return listed.isEmpty() ? name : listed;
    }

    /** The "not yet" words for the request about document name, as the line names it. */
    juce::String notYetWords(Request request, const juce::String& name) const
    {
        return portaloutcome::notYetLine(request, listedName(name));
    }

    /** Pumps until the status line told the words, now or since the Cancel; true when it did. */
    bool toldWords(const juce::String& words)
    {
        return guitest::pumpMessagesUntil([&] { return history.said(words); }, patience);
    }

    /** Some line said, since the Cancel, that the portal did not carry the request out. */
    bool saidNotCarriedOut(Request request, const juce::String& name)
    {
        // In English the signature's "not yet" line begins with the words of its final one.
        const auto words = portaloutcome::statusLine(request, Outcome::notCarriedOut, listedName(name));
        const auto notYet = notYetWords(request, name);
        history.timerCallback();
        for (const auto& line : history.lines)
            if (line.contains(words) && !line.contains(notYet))
                return true;
        return false;
    }

    void holdRoute(kvportal::Route route, kvportal::FaultPhase phase)
    {
        controllertest::holdEveryRequest(*portal, route, phase);
        watchdog = std::make_unique<controllertest::HeldRequestWatchdog>(*portal, patience);
    }

    /**
        Clicks the action, then Cancel in its progress window once the portal holds the request (the held-th it
        holds); the faults end there, so that only the held requests wait. From then on every further progress
        window is counted.
    */
    void cancelWhileHeld(const juce::String& id, int held = 1)
    {
        juce::String tooltip;
        Script script;
        script.then([this, held] { return portal->heldCount() >= held && progressCancel() != nullptr; },
                    [this, &tooltip]
                    {
                        auto* cancel = progressCancel();
                        tooltip = cancel->getTooltip();
                        later.startAfter(juce::Component::getCurrentlyModalComponent());
                        history.follow([this] { return statusLine(); });
                        portal->clearFaults();
                        cancel->triggerClick();
                    });
        click(id);
        ASSERT_TRUE(script.done()) << id << ": the request was never held behind a progress window";
        EXPECT_EQ(tooltip, portaloutcome::cancelTooltip());
        if (juce::String(GetParam()) == "fr")
        {
            EXPECT_TRUE(tooltip.contains("portail")) << tooltip;
        }
        EXPECT_TRUE(dismissAlerts().isEmpty()) << "a Cancel the holder chose is told as a failure";
    }

    /** The signature requests the portal received. */
    long signaturesReceived() const
    {
        const auto records = portal->requests();
        return long(std::count_if(records.begin(), records.end(),
                                  [](const kvportal::RequestRecord& record)
                                  { return record.route == kvportal::Route::Signature; }));
    }

    /**
        Opens the fetched contract, stops the wait for its signature while the portal holds it, and clicks Sign
        again: the question asked first is answered with the button of the value given. Gives the document's
        name, the question's title and text, and the signatures received before the second Sign.
    */
    void signAgainWhileUnsettled(int answer, juce::String& name, juce::String& asked, long& before)
    {
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        controller->stopBackgroundWork();
        click("av_Open");
        ASSERT_TRUE(controller->document.isInvited());
        dismissAlerts();
        name = controller->registeredNameOfShown();
        ASSERT_EQ(name.length(), 22) << name;
        holdRoute(kvportal::Route::Signature, kvportal::FaultPhase::before);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Sign/Contract"));
        ASSERT_TRUE(toldWords(notYetWords(Request::signature, name))) << history.lines.joinIntoString(" | ");
        before = signaturesReceived();
        Script script;
        script.then(
            [] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
            [&asked, answer]
            {
                auto* question = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                asked = question->getName() + "\n" + question->getDescription();
                question->exitModalState(answer);
            });
        click("av_Sign/Contract");
        ASSERT_TRUE(script.done()) << "no question before the second Sign";
    }

    bool rowsChecked() const
    {
        auto* rows = &controller->views.signatureList;
        if (rows->isEmpty())
            return false;
        for (auto* row : *rows)
            if (row->check != SignatureListEntry::Check::valid)
                return false;
        return true;
    }

    bool listed(const juce::String& name) const
    {
        for (auto* entry : *controller->getIncoming().entries())
            if (widetext::toJuce(entry->docUid) == name)
                return true;
        return false;
    }

    /**
        Pumps until the accepted copy is in the folder, shown, its rows checked and its file told: by its name,
        which the line shows whole at 1000 px, the folder in the tooltip.
    */
    void expectCopyFetchedAndTold()
    {
        const auto envelopeField = [this]
        {
            auto* view = controller->views.envelopeView.getComponent();
            return view == nullptr ? nullptr : dynamic_cast<juce::TextEditor*>(findNamed(*view, "infoText"));
        };
        const auto fileName = [this] { return juce::File(documentFile()).getFileName(); };
        const auto fetched = [&]
        {
            const auto path = documentFile();
            auto* line = envelopeField();
            return path.isNotEmpty() && controller->document.path() == path && rowsChecked() && line != nullptr &&
                   line->getText().contains(portaloutcome::fetchedFileLine(fileName()));
        };
        EXPECT_TRUE(guitest::pumpMessagesUntil(fetched, patience))
            << "file '" << documentFile() << "', Envelope line: " << envelopeLine();
        if (auto* line = envelopeField(); line != nullptr && documentFile().isNotEmpty())
        {
            EXPECT_TRUE(line->getTooltip().contains(folder.getFullPathName())) << line->getTooltip();
            ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
            const auto shownUpToName = line->getText().upToLastOccurrenceOf(fileName(), true, false);
            EXPECT_LE(line->getFont().getStringWidthFloat(shownUpToName),
                      float(line->getWidth() - line->getBorder().getLeftAndRight() - line->getLeftIndent()))
                << "the file's name is cut off the line: " << line->getText();
            guitest::saveSnapshot(*window, juce::String("accepted_copy_line_") + GetParam());
        }
        // Named as the list named it, never by the portal's number.
        EXPECT_TRUE(listedName(uid).startsWith("AD-2027-005")) << listedName(uid);
        EXPECT_FALSE(controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid))
            << "a fetched copy is no longer owed";
    }

    /** The program ended: nothing of it runs any more. */
    void quitProgram()
    {
        controller->stopBackgroundWork();
        window.reset();
        SignaturesListBoxModel::instance().setList(nullptr);
        controller.reset();
    }

    /** The program started again in the same folder, over the same portal. */
    void startProgram()
    {
        controller = std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal->baseUrl()));
        controller->quitRequest = [] {};
        window = std::make_unique<TarnilToolApplication::MainWindow>(controller.get());
        controller->identifyUser();
        controller->getIncoming().show();
    }

    /** The holder accepts the selected document and stops waiting, the program quits, and then the portal
        carries the accept out while no program runs (a program running then would fetch the copy at once). */
    void quitAfterACancelledAcceptThePortalCarriesOut()
    {
        controller->stopBackgroundWork();
        holdRoute(kvportal::Route::IncomingAccept, kvportal::FaultPhase::before);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Accept"));
        quitProgram();
        release();
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [this]
            {
                const auto state = portal->snapshot();
                const auto* copy = state.copy(uid.toStdString()).second;
                return copy != nullptr && copy->store == kvportal::availableStore;
            },
            patience))
            << "the portal carried the accept out";
    }

    std::unique_ptr<controllertest::HeldRequestWatchdog> watchdog;
    LaterProgressWindows later;
    controllertest::LineHistory history;
};

// A cancelled accept that the portal carries out ends with the copy in the holder's folder: at once when the
// portal had carried it out by the time it was asked, else once it does, with no click; never told as not carried
// out.
TEST_P(CancelledRequestTest, ACancelledAcceptEndsWithTheCopyInTheHoldersFolder)
{
    struct Row
    {
        const char* name;
        kvportal::FaultPhase phase;
    };
    const Row rows[] = {
        { "the portal carried it out before the Cancel", kvportal::FaultPhase::after },
        { "the portal carries it out after the Cancel", kvportal::FaultPhase::before },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (&row != rows)
        {
            TearDown();
            SetUp();
        }
        ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
        controller->stopBackgroundWork();
        holdRoute(kvportal::Route::IncomingAccept, row.phase);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Accept"));
        if (row.phase == kvportal::FaultPhase::before)
        {
            EXPECT_TRUE(toldWords(notYetWords(Request::accept, uid))) << statusLine();
            EXPECT_TRUE(controller->getAcceptances().holds(controller->getCardHolder().getUserId(), uid));
            release();
        }
        EXPECT_TRUE(toldAcceptCarriedOut(uid)) << history.lines.joinIntoString(" | ");
        expectCopyFetchedAndTold();
        EXPECT_FALSE(saidNotCarriedOut(Request::accept, uid)) << history.lines.joinIntoString(" | ");
        EXPECT_EQ(later.count, 0) << "a progress window opened after the Cancel: "
                                  << later.titles.joinIntoString(" | ");
    }
}

// The program quits right after the Cancel, before the portal carried the accept out: it fetches the copy at its
// next start.
TEST_P(CancelledRequestTest, AQuitAfterACancelledAcceptFetchesTheCopyAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
    ASSERT_NO_FATAL_FAILURE(quitAfterACancelledAcceptThePortalCarriesOut());
    // The next start is the next chance.
    startProgram();
    expectCopyFetchedAndTold();
    EXPECT_EQ(later.count, 0) << later.titles.joinIntoString(" | ");
}

// With a second document still offered, the start that fetches the accepted copy leaves one whole view: the copy
// in its Envelope with its signatures tab, never the Incoming buttons over its signature row; the listing that
// was due while the copy was fetched does not come over it.
TEST_P(CancelledRequestTest, AStartThatFetchesAnAcceptedCopyLeavesOneWholeView)
{
    TearDown();
    ::setenv("KAVROLANG", GetParam(), 1);
    ASSERT_NO_FATAL_FAILURE(startDesk(cancelledRequestTwoOffers(), "dave"));
    controller->getIncoming().show();
    juce::Component* row = nullptr;
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            auto* list = dynamic_cast<juce::ListBox*>(findNamed(*window, "incomingDocs"));
            row = list == nullptr || list->getModel()->getNumRows() != 2 ? nullptr : list->getComponentForRowNumber(0);
            return row != nullptr && row->isShowing();
        },
        patience));
    ASSERT_NO_FATAL_FAILURE(guitest::clickThroughPeer(*row));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return viewcalls::getSelectedDocUid(controller->views).isNotEmpty(); },
                                           patience));
    uid = viewcalls::getSelectedDocUid(controller->views);
    juce::String other;
    for (auto* entry : *controller->getIncoming().entries())
        if (widetext::toJuce(entry->docUid) != uid)
            other = widetext::toJuce(entry->docUid);
    ASSERT_TRUE(other.isNotEmpty());

    ASSERT_NO_FATAL_FAILURE(quitAfterACancelledAcceptThePortalCarriesOut());

    // The copy's fetch waits at the portal until the start's listing is due, which then ends after it.
    holdRoute(kvportal::Route::StoreDocument, kvportal::FaultPhase::before);
    startProgram();
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [this]
        { return portal->heldCount() > 0 && !controller->background().isRunning(BackgroundWork::Timer::incoming); },
        patience))
        << "the fetch was never held while the listing was due";
    const auto heldSince = portal->requests().back().sequence;
    release();
    expectCopyFetchedAndTold();
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            for (const auto& record : portal->requestsSince(heldSince))
                if (record.completed && record.route == kvportal::Route::StoreTrailer &&
                    juce::String(record.name).equalsIgnoreCase(other))
                    return true;
            return false;
        },
        patience))
        << "the listing never asked about the other offered document";
    drainMessages();
    drainMessages();

    auto* view = controller->views.signatureView.getComponent();
    ASSERT_NE(view, nullptr);
    const auto shownButton = [view](const char* id)
    {
        auto* button = dynamic_cast<juce::Button*>(findNamed(*view, id));
        return button != nullptr && button->isVisible();
    };
    auto& bar = controller->views.tabsView->getTabs().getTabbedButtonBar();
    juce::StringArray seen;
    for (int tab = 0; tab < bar.getNumTabs(); ++tab)
        seen.add("'" + bar.getTabButton(tab)->getButtonText() +
                 (bar.getTabButton(tab)->isEnabled() ? "' on" : "' off"));
    for (const char* id : { "av_Accept", "av_Refuse", "av_Ignore", "av_Authenticate" })
        if (shownButton(id))
            seen.add(id);
    for (const char* list : { "incomingDocs", "signatures" })
        if (findNamed(*view, list) != nullptr)
            seen.add(list);
    const auto caption = bar.getTabButton(2)->getButtonText();
    const bool incoming = caption == TRANS("tab_Incoming");
    if (incoming)
    {
        // The list whole with its line: the other document offered, Refresh there, nothing of the copy.
        EXPECT_NE(findNamed(*view, "incomingDocs"), nullptr) << seen.joinIntoString(", ");
        EXPECT_EQ(findNamed(*view, "signatures"), nullptr) << seen.joinIntoString(", ");
        EXPECT_TRUE(shownButton("av_Accept")) << seen.joinIntoString(", ");
        EXPECT_EQ(controller->getIncoming().entries()->size(), 1) << seen.joinIntoString(", ");
    }
    else
    {
        // The copy whole, as after an Accept within one run: its Envelope in front, its signatures tab, no Incoming
        // buttons over its rows.
        const int count = controller->views.signatureList.size();
        EXPECT_EQ(caption, juce::String(count) + (count == 1 ? TRANS(" signature") : TRANS(" signatures")));
        EXPECT_EQ(controller->views.tabsView->getTabs().getCurrentTabIndex(), 0) << seen.joinIntoString(", ");
        EXPECT_TRUE(bar.getTabButton(0)->isEnabled()) << seen.joinIntoString(", ");
        EXPECT_FALSE(shownButton("av_Accept") || shownButton("av_Refuse") || shownButton("av_Ignore"))
            << seen.joinIntoString(", ");
        EXPECT_EQ(findNamed(*view, "incomingDocs"), nullptr) << seen.joinIntoString(", ");
    }
    EXPECT_EQ(later.count, 0) << later.titles.joinIntoString(" | ");
}

// Carried out before the first look or after it, with no click.
TEST_P(CancelledRequestTest, ACancelledRefuseIsToldAsCarriedOut)
{
    for (const auto phase : { kvportal::FaultPhase::after, kvportal::FaultPhase::before })
    {
        SCOPED_TRACE(phase == kvportal::FaultPhase::after ? "carried out before the Cancel" : "after the first look");
        if (phase == kvportal::FaultPhase::before)
        {
            TearDown();
            SetUp();
        }
        ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
        controller->stopBackgroundWork();
        holdRoute(kvportal::Route::IncomingRefuse, phase);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Refuse"));
        if (phase == kvportal::FaultPhase::before)
        {
            EXPECT_TRUE(toldWords(notYetWords(Request::refuse, uid))) << statusLine();
            release();
        }
        EXPECT_TRUE(told(Request::refuse, Outcome::carriedOut, uid)) << history.lines.joinIntoString(" | ");
        EXPECT_TRUE(guitest::pumpMessagesUntil([this] { return !listed(uid); }, patience))
            << "the refused document is still listed";
        EXPECT_TRUE(documentFile().isEmpty());
        EXPECT_FALSE(saidNotCarriedOut(Request::refuse, uid)) << history.lines.joinIntoString(" | ");
        EXPECT_EQ(later.count, 0) << later.titles.joinIntoString(" | ");
    }
}

// Made before the first look or after it, with no click: the file takes it, Sign is disabled as after a signature
// the holder waited for, and the Signatures tab, which tells it, comes to the front.
TEST_P(CancelledRequestTest, ACancelledRemoteSignatureIsToldAsMade)
{
    for (const auto phase : { kvportal::FaultPhase::after, kvportal::FaultPhase::before })
    {
        SCOPED_TRACE(phase == kvportal::FaultPhase::after ? "made before the Cancel" : "made after the first look");
        if (phase == kvportal::FaultPhase::before)
        {
            TearDown();
            SetUp();
        }
        ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
        controller->stopBackgroundWork();
        click("av_Open");
        ASSERT_TRUE(controller->document.isInvited());
        dismissAlerts();
        const auto name = controller->registeredNameOfShown();
        ASSERT_EQ(name.length(), 22) << name;
        auto* sign = dynamic_cast<juce::Button*>(findNamed(*controller->views.docView, "av_Sign/Contract"));
        ASSERT_NE(sign, nullptr);
        ASSERT_TRUE(sign->isEnabled());
        holdRoute(kvportal::Route::Signature, phase);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Sign/Contract"));
        if (phase == kvportal::FaultPhase::before)
        {
            EXPECT_TRUE(toldWords(notYetWords(Request::signature, name))) << statusLine();
            release();
        }
        EXPECT_TRUE(told(Request::signature, Outcome::carriedOut, name)) << history.lines.joinIntoString(" | ");
        EXPECT_TRUE(guitest::pumpMessagesUntil([this] { return signatureCount(bytesOf(file)) == 2; }, patience))
            << "the signature the portal made reaches the file";
        sign = dynamic_cast<juce::Button*>(findNamed(*controller->views.docView, "av_Sign/Contract"));
        ASSERT_NE(sign, nullptr);
        EXPECT_TRUE(guitest::pumpMessagesUntil([sign] { return !sign->isEnabled(); }, patience))
            << "Sign is still offered after the portal made the signature";
        EXPECT_FALSE(controller->document.isInvited());
        EXPECT_EQ(controller->views.tabsView->getTabs().getCurrentTabIndex(), 2)
            << "the line that tells it is not in front";
        EXPECT_FALSE(saidNotCarriedOut(Request::signature, name)) << history.lines.joinIntoString(" | ");
        EXPECT_EQ(later.count, 0) << later.titles.joinIntoString(" | ");
    }
}

// The portal has not made the signature when it is asked (it holds the request itself): its copy holds no valid
// signature of the holder's yet, so the line says "not yet" in the holder's language, never that it was made, and
// the file is left as it was.
TEST_P(CancelledRequestTest, ACancelledRemoteSignatureNotMadeIsToldSo)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    controller->stopBackgroundWork();
    click("av_Open");
    ASSERT_TRUE(controller->document.isInvited());
    dismissAlerts();
    const auto name = controller->registeredNameOfShown();
    ASSERT_EQ(name.length(), 22) << name;
    const auto before = bytesOf(file);
    holdRoute(kvportal::Route::Signature, kvportal::FaultPhase::before);
    ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Sign/Contract"));
    EXPECT_TRUE(toldWords(notYetWords(Request::signature, name))) << history.lines.joinIntoString(" | ");
    const auto words = history.lines.joinIntoString(" | ");
    if (juce::String(GetParam()) == "fr")
    {
        EXPECT_TRUE(words.contains("n'a pas encore enregistré votre signature")) << words;
    }
    else
    {
        EXPECT_TRUE(words.contains("the portal has not made your signature yet")) << words;
    }
    EXPECT_FALSE(words.contains(portaloutcome::statusLine(Request::signature, Outcome::carriedOut, listedName(name))))
        << words;
    EXPECT_FALSE(saidNotCarriedOut(Request::signature, name)) << "told as final within the bound: " << words;
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(later.count, 0) << later.titles.joinIntoString(" | ");
}

// A second Sign while the portal may still make the first asks first, as a second answer does; kept back, the
// lines say again what is asked about, the Document tab's where the holder signed, until the next look's "not yet"
// about that signature takes the front of the status line.
TEST_P(CancelledRequestTest, ASecondSignWhileTheFirstIsUnsettledAsksFirst)
{
    juce::String name, asked;
    long before = 0;
    ASSERT_NO_FATAL_FAILURE(signAgainWhileUnsettled(0, name, asked, before));
    EXPECT_TRUE(asked.contains(TRANS("Earlier answer not settled"))) << asked;
    EXPECT_TRUE(asked.contains(outcomewords::repeatedAnswerQuestion(Request::signature, listedName(name)))) << asked;
    const auto asking = TRANS(" - Document (%s): asking the portal what became of your signature")
                            .fromFirstOccurrenceOf("%s", false, false);
    EXPECT_TRUE(statusLine().contains(asking)) << statusLine();
    ASSERT_EQ(controller->views.tabsView->getTabs().getCurrentTabIndex(), 1);
    EXPECT_TRUE(documentLine().contains(asking)) << documentLine();

    history.timerCallback();
    const int afterQuestion = history.lines.size();
    const auto notYet = notYetWords(Request::signature, name).fromFirstOccurrenceOf(" - ", false, false);
    juce::String toldNotYet;
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            history.timerCallback();
            for (int index = afterQuestion; index < history.lines.size(); ++index)
                if (history.lines[index].contains(notYet))
                    toldNotYet = history.lines[index];
            return toldNotYet.isNotEmpty();
        },
        patience))
        << history.lines.joinIntoString(" | ");
    EXPECT_TRUE(toldNotYet.upToFirstOccurrenceOf("  |  ", false, false).contains(notYet))
        << "an older word stays in front: " << toldNotYet;
    EXPECT_EQ(signaturesReceived(), before) << "the second signature went despite Cancel";
}

// Signed all the same, the second signature goes to the portal.
TEST_P(CancelledRequestTest, ASecondSignTheHolderConfirmsGoesToThePortal)
{
    juce::String name, asked;
    long before = 0;
    ASSERT_NO_FATAL_FAILURE(signAgainWhileUnsettled(1, name, asked, before));
    EXPECT_TRUE(asked.contains(TRANS("Earlier answer not settled"))) << asked;
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return signaturesReceived() > before; }, patience))
        << "Sign all the same sent nothing";
    dismissAlerts();
}

// Cancel of Open is no failure, but the Envelope says the document was not opened.
TEST_P(CancelledRequestTest, ACancelledOpenSaysTheDocumentWasNotOpened)
{
    ASSERT_NO_FATAL_FAILURE(acceptAndFetch());
    controller->stopBackgroundWork();
    holdRoute(kvportal::Route::StoreToken, kvportal::FaultPhase::before);
    ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Open"));
    const auto words = TRANS(" - The document was not opened: you stopped the wait. Open asks the portal again.");
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return envelopeLine().contains(words); }, patience)) << envelopeLine();
    if (juce::String(GetParam()) == "fr")
    {
        EXPECT_TRUE(envelopeLine().contains(juce::String::fromUTF8("n'a pas été ouvert"))) << envelopeLine();
    }
    EXPECT_TRUE(controller->document.content().empty()) << "the document was opened all the same";
}

/** Dave's desk with a second document offered beside the contract: Alice's quote, which he only receives. */
const kvportal::World& twoOffersWorld()
{
    static const kvportal::World world = []
    {
        auto spec = controllertest::demoSpec();
        kvportal::SeedDocument quote;
        quote.subject = "Quote 2027";
        quote.reference = "Q-2027-21";
        quote.from = "alice";
        quote.to = { { "dave", 4, "" } };
        quote.content = "The quote for Dave.";
        spec.documents = { controllertest::demoContract(), quote };
        return kvportal::World::generate(spec);
    }();
    return world;
}

class TwoOffersTest : public CancelledRequestTest
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", GetParam(), 1);
        ASSERT_NO_FATAL_FAILURE(startDesk(twoOffersWorld(), "dave"));
    }

    /** Selects the listed row of the document with that reference; uid names it from then on. */
    void selectOffer(const char* reference)
    {
        controller->getIncoming().show();
        ASSERT_TRUE(
            guitest::pumpMessagesUntil([this] { return controller->getIncoming().entries()->size() == 2; }, patience));
        const auto* rows = controller->getIncoming().entries();
        for (int row = 0; row < rows->size(); ++row)
            if (widetext::toJuce((*rows)[row]->senderReference) == reference)
            {
                ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer, row));
                return;
            }
        FAIL() << reference << " is not listed";
    }

    /** The holder refuses the selected offer and stops waiting while the portal holds the refusal. */
    void cancelRefusal(kvportal::FaultPhase phase, int held)
    {
        controller->stopBackgroundWork();
        holdRoute(kvportal::Route::IncomingRefuse, phase);
        ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Refuse", held));
    }

    /** The texts of the alerts on the screen, each "title / text". */
    static juce::String alertTexts()
    {
        juce::StringArray texts;
        for (auto* alert : controllertest::alertWindows())
            texts.add(alert->getName() + " / " + alert->getDescription());
        return texts.joinIntoString("\n");
    }
};

// What became of one refusal stays on the line while the other refusal, still stopped, says "not yet" again at
// each look: the repeated line goes beside the outcome, never over it.
TEST_P(TwoOffersTest, AFinalOutcomeStaysOverAnotherRequestsRepeatedNotYet)
{
    ASSERT_NO_FATAL_FAILURE(selectOffer("AD-2027-005"));
    const auto waiting = uid;
    ASSERT_NO_FATAL_FAILURE(cancelRefusal(kvportal::FaultPhase::before, 1));
    ASSERT_TRUE(toldWords(notYetWords(Request::refuse, waiting))) << statusLine();

    ASSERT_NO_FATAL_FAILURE(selectOffer("Q-2027-21"));
    ASSERT_NO_FATAL_FAILURE(cancelRefusal(kvportal::FaultPhase::after, 2));
    const auto outcome = portaloutcome::statusLine(Request::refuse, Outcome::carriedOut, listedName(uid));
    ASSERT_TRUE(toldWords(outcome)) << history.lines.joinIntoString(" | ");
    int toldAt = 0;
    while (!history.lines[toldAt].contains(outcome))
        ++toldAt;
    // The other refusal's "not yet", as it shows beside an outcome (without its time stamp), comes again.
    const auto repeated = notYetWords(Request::refuse, waiting).fromFirstOccurrenceOf(" - ", false, false);
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            history.timerCallback();
            for (int index = toldAt + 1; index < history.lines.size(); ++index)
                if (history.lines[index].contains(repeated))
                    return true;
            return false;
        },
        patience))
        << history.lines.joinIntoString(" | ");
    for (int index = toldAt; index < history.lines.size(); ++index)
        EXPECT_TRUE(history.lines[index].contains(outcome)) << "pushed out by: " << history.lines[index];
    // The line is laid out at 1000 px: its start, the outcome, is what shows.
    ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
    controller->views.tabsView->getTabs().setCurrentTabIndex(2);
    ASSERT_TRUE(guitest::deliverPostedMessages());
    auto* editor = dynamic_cast<juce::TextEditor*>(findNamed(*controller->views.signatureView, "infoText"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->getText().contains(outcome.fromFirstOccurrenceOf(" - ", false, false))) << editor->getText();
    guitest::saveSnapshot(*window, juce::String("lines_final_outcome_") + GetParam());
}

// With the contract shown, the quote's stopped refusal is not told on the contract's lines: its "not yet" nowhere,
// what became of it in an alert. The contract's own stopped signature is read on the Document tab, where the
// holder signed.
TEST_P(TwoOffersTest, ADocumentsLinesStayOnItsOwnViews)
{
    ASSERT_NO_FATAL_FAILURE(selectOffer("Q-2027-21"));
    const auto quote = uid;
    const auto quoteName = listedName(quote);
    ASSERT_TRUE(quoteName.startsWith("Q-2027-21")) << quoteName;
    ASSERT_NO_FATAL_FAILURE(cancelRefusal(kvportal::FaultPhase::before, 1));
    ASSERT_TRUE(toldWords(notYetWords(Request::refuse, quote))) << statusLine();

    ASSERT_NO_FATAL_FAILURE(selectOffer("AD-2027-005"));
    controller->getIncoming().selectedUid = uid;
    juce::String status;
    gatedoperations::accept(*controller, status);
    ASSERT_TRUE(status.startsWith("OK:")) << status;
    controller->getIncoming().fetchAndLoad(uid);
    dismissAlerts();
    controller->stopBackgroundWork();
    click("av_Open");
    ASSERT_TRUE(controller->document.isInvited());
    dismissAlerts();
    const auto contract = controller->registeredNameOfShown();
    ASSERT_EQ(contract.length(), 22) << contract;
    controllertest::LineHistory contractLines([this] { return statusLine(); });
    controllertest::LineHistory documentLines([this] { return documentLine(); });

    ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
    controller->views.tabsView->getTabs().setCurrentTabIndex(1);
    holdRoute(kvportal::Route::Signature, kvportal::FaultPhase::before);
    ASSERT_NO_FATAL_FAILURE(cancelWhileHeld("av_Sign/Contract", 2));
    const auto signatureNotYet = notYetWords(Request::signature, contract);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return documentLines.said(signatureNotYet); }, patience))
        << "on the Document tab: " << documentLines.lines.joinIntoString(" | ");
    EXPECT_EQ(controller->views.tabsView->getTabs().getCurrentTabIndex(), 1);
    // At 1000 px what became of it shows whole; the rest is whole in the tooltip.
    auto* line = dynamic_cast<juce::TextEditor*>(findNamed(*controller->views.docView, "doc_title"));
    ASSERT_NE(line, nullptr);
    const auto room = float(line->getWidth() - line->getBorder().getLeftAndRight());
    const auto shown = line->getText().upToFirstOccurrenceOf(";", false, false);
    EXPECT_LE(line->getFont().getStringWidthFloat(shown), room) << shown;
    EXPECT_EQ(line->getTextIndexAt(line->getBorder().getLeft() + 1, line->getHeight() / 2), 0)
        << "the line's start is out of sight";
    const bool cut = line->getFont().getStringWidthFloat(line->getText()) > room;
    EXPECT_EQ(line->getTooltip(), cut ? line->getText() : juce::String());
    guitest::saveSnapshot(*window, juce::String("lines_document_tab_") + GetParam());

    // The portal goes on: the quote's refusal is carried out, and told in an alert.
    portal->releaseHeld();
    const auto quoteFinal = portaloutcome::statusLine(Request::refuse, Outcome::carriedOut, quoteName)
                                .fromFirstOccurrenceOf(" - ", false, false);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return alertTexts().contains(quoteFinal); }, patience))
        << alertTexts();
    contractLines.timerCallback();
    documentLines.timerCallback();
    for (const auto* lines : { &contractLines.lines, &documentLines.lines })
        for (const auto& told : *lines)
            EXPECT_FALSE(told.contains("Q-2027-21") || told.contains(quote)) << "on the contract's views: " << told;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, TwoOffersTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });

INSTANTIATE_TEST_SUITE_P(InBothLanguages, CancelledRequestTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
