// Waits on the portal through the real controller and window, against the portal emulator holding requests:
// the incoming listing says it is asking, and Refresh pressed again stops that wait and asks anew; what became of
// a stopped request stays on the status line, named as the list names the document, its start shown whatever
// the line's length; a second answer while the first is unsettled, and a quit, say which request is unsettled.

#include "app/application/TarnilToolApplication.h"
#include "app/control/common/ViewCalls.h"
#include "app/followup/OutcomeWords.h"
#include "app/followup/PortalOutcome.h"
#include "app/text/WideText.h"
#include "tests/app/control/DemoDeskFixture.h"
#include "tests/app/control/HeldPortal.h"
#include "tests/gui/SettledSize.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{
using controllertest::findNamed;
using controllertest::Script;

/** The Cancel of the progress window shown, when one is. */
juce::TextButton* waitCancel()
{
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    if (window == nullptr || controllertest::buttonNamed(*window, "OK") != nullptr)
        return nullptr;
    return controllertest::buttonNamed(*window, TRANS("Cancel"));
}

/** The holder's language is the parameter: each language runs in a process of its own. */
class PortalWaitTest : public controllertest::DemoDeskFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", GetParam(), 1);
        ASSERT_NO_FATAL_FAILURE(startDaveDesk());
    }

    void TearDown() override
    {
        watchdog.reset();
        DemoDeskFixture::TearDown();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }

    template <typename Type> Type* signatureChild(const juce::String& name) const
    {
        auto* view = controller->views.signatureView.getComponent();
        return view == nullptr ? nullptr : dynamic_cast<Type*>(findNamed(*view, name));
    }

    /** The status line as shown: what its editor holds. */
    juce::String shownStatus() const
    {
        auto* editor = signatureChild<juce::TextEditor>("infoText");
        return editor == nullptr ? juce::String() : editor->getText();
    }

    /** The status line whole: the tooltip holds it when the line was cut. */
    juce::String wholeStatus() const
    {
        auto* editor = signatureChild<juce::TextEditor>("infoText");
        if (editor == nullptr)
            return {};
        return editor->getTooltip().isNotEmpty() ? editor->getTooltip() : editor->getText();
    }

    juce::String activity() const
    {
        auto* label = signatureChild<juce::Label>("activityLabel");
        return label == nullptr ? juce::String() : label->getText();
    }

    /**
        Whether the activity line is drawn whole as its label draws it: every character of its text laid out in
        the label's lines (none left for an ellipsis) at the font's own width (none squeezed).
    */
    juce::String activityNotDrawnWhole() const
    {
        auto* label = signatureChild<juce::Label>("activityLabel");
        if (label == nullptr || !label->isShowing())
            return "no activity line shown";
        const auto text = label->getText();
        const auto font = label->getLookAndFeel().getLabelFont(*label);
        const auto area = label->getLookAndFeel().getLabelBorderSize(*label).subtractedFrom(label->getLocalBounds());
        juce::GlyphArrangement drawn;
        drawn.addFittedText(font, text, float(area.getX()), float(area.getY()), float(area.getWidth()),
                            float(area.getHeight()), label->getJustificationType(),
                            juce::jmax(1, int(float(area.getHeight()) / font.getHeight())),
                            label->getMinimumHorizontalScale());
        juce::String shown;
        float drawnWidth = 0;
        for (int index = 0; index < drawn.getNumGlyphs(); ++index)
            if (!drawn.getGlyph(index).isWhitespace())
            {
                shown += juce::String::charToString(drawn.getGlyph(index).getCharacter());
                drawnWidth += drawn.getGlyph(index).getBounds().getWidth();
            }
        juce::GlyphArrangement natural;
        natural.addLineOfText(font, text, 0, 0);
        float naturalWidth = 0;
        for (int index = 0; index < natural.getNumGlyphs(); ++index)
            if (!natural.getGlyph(index).isWhitespace())
                naturalWidth += natural.getGlyph(index).getBounds().getWidth();
        if (shown != text.removeCharacters(" \t\n"))
            return "cut: '" + shown + "' of '" + text + "'";
        if (drawnWidth < naturalWidth * 0.98f)
            return "squeezed to " + juce::String(drawnWidth / naturalWidth, 2) + ": " + text;
        return {};
    }

    /** Every request of the route waits until released; the watchdog lets them go in a hung test. */
    void holdRoute(kvportal::Route route, kvportal::FaultPhase phase)
    {
        controllertest::holdEveryRequest(*portal, route, phase);
        watchdog = std::make_unique<controllertest::HeldRequestWatchdog>(*portal, patience);
    }

    /** Clicks the answer, then Cancel in its progress window once the portal holds the request. */
    void cancelHeldAnswer(const juce::String& id, bool releaseAfterCancel)
    {
        Script script;
        script.then([this] { return portal->heldCount() > 0 && waitCancel() != nullptr; },
                    [this, releaseAfterCancel]
                    {
                        if (releaseAfterCancel)
                            portal->clearFaults();
                        waitCancel()->triggerClick();
                    });
        click(id);
        ASSERT_TRUE(script.done()) << id << ": the request was never held behind a progress window";
    }

    /** "reference, subject", as the incoming list shows the listed document. */
    juce::String listedName() const
    {
        const auto* list = controller->getIncoming().entries();
        if (list->isEmpty())
            return {};
        const auto* entry = list->getFirst();
        return widetext::toJuce(entry->senderReference) + ", " + widetext::toJuce(entry->title);
    }

    std::unique_ptr<controllertest::HeldRequestWatchdog> watchdog;
};

// The outcome of a cancelled refuse is told with the document's reference and subject, not its portal number; the
// next listing's line goes beside it; at a window 1000 pixels wide the line shows its start, its end cut to fit.
TEST_P(PortalWaitTest, AnOutcomeStaysThroughTheNextListingAndShowsItsStart)
{
    ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
    ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
    const auto name = listedName();
    ASSERT_TRUE(name.length() > 2) << name;
    controller->stopBackgroundWork();
    holdRoute(kvportal::Route::IncomingRefuse, kvportal::FaultPhase::after);
    ASSERT_NO_FATAL_FAILURE(cancelHeldAnswer("av_Refuse", true));

    const auto carriedOut =
        portaloutcome::statusLine(portaloutcome::Request::refuse, portaloutcome::Outcome::carriedOut, name);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return wholeStatus().contains(carriedOut); }, patience))
        << wholeStatus();
    EXPECT_FALSE(wholeStatus().contains(uid)) << "named by its portal number: " << wholeStatus();

    // The listing that follows (the refresh tick) finds no document left; its line goes beside the outcome.
    const auto emptyListing =
        TRANS(" - connection OK. There are no new/incoming Documents").fromFirstOccurrenceOf(" - ", false, false);
    controller->startIncomingTimer();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return wholeStatus().contains(emptyListing); }, patience))
        << wholeStatus();
    EXPECT_TRUE(wholeStatus().contains(carriedOut)) << "the listing's line went over the outcome: " << wholeStatus();

    // What the editor shows is its start, and fits its width.
    auto* editor = signatureChild<juce::TextEditor>("infoText");
    ASSERT_NE(editor, nullptr);
    const auto shown = shownStatus();
    EXPECT_TRUE(shown.startsWith("@")) << shown;
    EXPECT_TRUE(shown.contains("(" + name + ")")) << shown;
    EXPECT_LT(shown.length(), wholeStatus().length()) << "the whole line fits: the test shows nothing";
    EXPECT_LE(editor->getFont().getStringWidthFloat(shown), float(editor->getWidth() - editor->getLeftIndent()))
        << shown;
    EXPECT_TRUE(editor->getTooltip().startsWith(shown.dropLastCharacters(1).trimEnd())) << editor->getTooltip();

    // The holder acts: the outcome has been read.
    click("av_Refresh");
    EXPECT_FALSE(wholeStatus().contains(carriedOut)) << wholeStatus();
}

// A Refresh against a portal that does not answer says it is asking and how to stop; a second press stops that
// wait at once and asks anew, which the portal sees as a second request while the first is still held there.
TEST_P(PortalWaitTest, RefreshAgainstAFrozenPortalShowsWordsAndASecondPressAsksAnew)
{
    // At 1000 pixels the words are drawn whole, and the offered list stays in sight while they wait.
    ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
    ASSERT_TRUE(guitest::bringToFrontActive(*window));
    controller->getIncoming().show();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !viewcalls::isActivityBusy(controller->views); }, patience));
    ASSERT_EQ(controller->getIncoming().entries()->size(), 1);
    const auto listShown = [this]
    {
        auto* list = signatureChild<juce::ListBox>("incomingDocs");
        auto* row = list == nullptr ? nullptr : list->getComponentForRowNumber(0);
        return row != nullptr && row->isShowing();
    };
    ASSERT_TRUE(guitest::pumpMessagesUntil(listShown, patience));
    holdRoute(kvportal::Route::Any, kvportal::FaultPhase::before);

    auto* refresh = signatureChild<juce::TextButton>("refreshButton");
    ASSERT_NE(refresh, nullptr);
    ASSERT_TRUE(refresh->isShowing());
    const auto stopWords =
        TRANS(" (since %t: Refresh stops this wait and asks again)").upToFirstOccurrenceOf("%t", false, false);
    ASSERT_NO_FATAL_FAILURE(guitest::clickThroughPeer(*refresh));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 1; }, patience));
    EXPECT_TRUE(activity().contains(stopWords)) << activity();
    EXPECT_TRUE(viewcalls::isActivityBusy(controller->views));
    EXPECT_TRUE(activityNotDrawnWhole().isEmpty()) << activityNotDrawnWhole();
    EXPECT_TRUE(listShown()) << "the offered list is hidden while the listing waits";
    guitest::saveScreen("refresh-wait-" + juce::String(GetParam()));

    // One worker: the second request can only come once the first wait has ended.
    const auto againWords = TRANS("... the earlier wait is stopped: asking the portal again since %t ...")
                                .upToFirstOccurrenceOf("%t", false, false);
    ASSERT_NO_FATAL_FAILURE(guitest::clickThroughPeer(*refresh));
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 2; }, patience))
        << "no new request: the first wait goes on";
    EXPECT_TRUE(activity().contains(againWords)) << activity();
    EXPECT_TRUE(activityNotDrawnWhole().isEmpty()) << activityNotDrawnWhole();
    EXPECT_TRUE(listShown()) << "the offered list is hidden while the listing waits";
    guitest::saveScreen("refresh-wait-again-" + juce::String(GetParam()));

    release();
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&]
        { return !viewcalls::isActivityBusy(controller->views) && !controller->getIncoming().entries()->isEmpty(); },
        patience))
        << activity();
}

// A Refresh while the portal cannot be reached keeps the list in sight and says the listing is postponed; once the
// portal answers again, the postponed listing comes with no click and its line replaces that word.
TEST_P(PortalWaitTest, APostponedListingComesOnceThePortalAnswersAgain)
{
    controller->getIncoming().show();
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        { return !viewcalls::isActivityBusy(controller->views) && controller->getIncoming().entries()->size() == 1; },
        patience));
    fault(kvportal::Route::Any, kvportal::FaultAction::reset());
    const auto postponed = TRANS("No server connection, postponed listing of new/incoming documents");
    click("av_Refresh");
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return activity() == postponed; }, patience)) << activity();
    EXPECT_EQ(controller->getIncoming().entries()->size(), 1) << "the list went out of sight";

    portal->clearFaults();
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([&] { return activity().startsWith(TRANS("Listing completed at ")); }, patience))
        << "still: " << activity();
    EXPECT_EQ(controller->getIncoming().entries()->size(), 1);
}

// A second Accept while the first is unsettled asks first, naming the first; a quit then names it in its notice.
TEST_P(PortalWaitTest, AnUnsettledAcceptIsNamedBeforeASecondAnswerAndAtTheQuit)
{
    ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
    const auto name = listedName();
    controller->stopBackgroundWork();
    // The portal never answers: the request stays unsettled.
    holdRoute(kvportal::Route::Any, kvportal::FaultPhase::before);
    ASSERT_NO_FATAL_FAILURE(cancelHeldAnswer("av_Accept", false));
    const auto asking = outcomewords::askingWhatBecameOf(portaloutcome::Request::accept, name);
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return wholeStatus().contains(asking); }, patience)) << wholeStatus();

    const auto question = outcomewords::repeatedAnswerQuestion(portaloutcome::Request::accept, name);
    juce::String asked;
    Script script;
    script.then([]
                { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
                [&asked]
                {
                    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
                    asked = window->getName() + "\n" + window->getDescription();
                    // Cancel keeps the second answer back.
                    window->exitModalState(0);
                });
    if (auto* view = controller->views.signatureView.getComponent())
        view->selectedDocUid = uid;
    // The accept and the job that asks what became of it wait at the portal.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 2; }, patience));
    const int heldBefore = portal->heldCount();
    click("av_Accept");
    ASSERT_TRUE(script.done()) << "no question before the second Accept";
    EXPECT_TRUE(asked.contains(TRANS("Earlier answer not settled"))) << asked;
    EXPECT_TRUE(asked.contains(question)) << asked;
    EXPECT_EQ(portal->heldCount(), heldBefore) << "the second Accept went despite Cancel";
    // The line after the question says what is still asked about, not an older count.
    EXPECT_TRUE(wholeStatus().contains(asking)) << wholeStatus();

    const auto notice = controllertest::firstWaitedAlertOf([this] { click("av_Exit"); }, patience);
    ASSERT_TRUE(notice.isNotEmpty()) << "no notice at the quit";
    EXPECT_TRUE(notice.contains(TRANS("Requests the portal has not answered"))) << notice;
    EXPECT_TRUE(notice.contains(outcomewords::requestOf(portaloutcome::Request::accept, name))) << notice;
    // The reference begins with a vowel: French elides "de" before it.
    ASSERT_TRUE(name.startsWith("AD-")) << name;
    if (juce::String(GetParam()) == "fr")
    {
        EXPECT_TRUE(notice.contains("votre acceptation d'" + name)) << notice;
        EXPECT_FALSE(notice.contains(" de " + name)) << notice;
    }
}

// The follow-up learns that the first Accept was carried out while the holder is asked about a second: "Send all
// the same" then sends nothing, and the status line tells what became of the first.
TEST_P(PortalWaitTest, AnAcceptSettledWhileTheHolderIsAskedGoesOnlyOnce)
{
    ASSERT_NO_FATAL_FAILURE(selectListedDocument(RowClick::throughPeer));
    const auto name = listedName();
    controller->stopBackgroundWork();
    // The portal carries out the accept and keeps its reply; every other request waits before it is served.
    controllertest::holdEveryRequest(*portal, kvportal::Route::IncomingAccept, kvportal::FaultPhase::after);
    holdRoute(kvportal::Route::Any, kvportal::FaultPhase::before);
    const auto accepts = [this]
    {
        const auto records = portal->requests();
        return std::count_if(records.begin(), records.end(),
                             [](const kvportal::RequestRecord& record)
                             { return record.route == kvportal::Route::IncomingAccept; });
    };
    ASSERT_NO_FATAL_FAILURE(cancelHeldAnswer("av_Accept", false));
    // The follow-up's look waits at the portal beside the accept's reply.
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 2; }, patience));
    ASSERT_EQ(accepts(), 1) << "the first accept never reached the portal";

    auto& followUp = controller->followUp.followUp();
    const auto question = []
    { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()); };
    bool asked = false;
    Script script;
    script.then([&] { return question() != nullptr; },
                [&]
                {
                    asked = question()->getName() == TRANS("Earlier answer not settled");
                    release();
                });
    script.then([&] { return followUp.settledFinding(portaloutcome::Request::accept, uid).has_value(); },
                [&] { controllertest::buttonNamed(*question(), TRANS("Send all the same"))->triggerClick(); });
    if (auto* view = controller->views.signatureView.getComponent())
        view->selectedDocUid = uid;
    click("av_Accept");
    ASSERT_TRUE(script.done());
    EXPECT_TRUE(asked) << "no question before the second Accept";
    drainMessages();
    EXPECT_EQ(accepts(), 1) << "the accept went again after the portal had carried out the first";
    // The fetched copy's line, which only a carried-out accept brings, may replace the outcome's at once.
    const auto carriedOut =
        portaloutcome::statusLine(portaloutcome::Request::accept, portaloutcome::Outcome::carriedOut, name);
    const auto fetched = portaloutcome::fetchedLine(name, {});
    EXPECT_TRUE(guitest::pumpMessagesUntil(
        [&] { return wholeStatus().contains(carriedOut) || wholeStatus().contains(fetched); }, patience))
        << wholeStatus();
    EXPECT_TRUE(followUp.unsettledRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, PortalWaitTest, ::testing::Values("en", "fr"));
} // namespace
