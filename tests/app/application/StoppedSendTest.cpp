// A sealed document whose sending the holder stops, through the real
// controller and window against the portal emulator: while the portal is
// waited for the Envelope's line says it is being sent; after Abort a
// document that had left whole gets its registration into its file and the
// status line tells it, with no click; one that never left is told as not
// sent; the quit names each under its true heading.

#include "app/application/TarnilToolApplication.h"
#include "app/control/common/ActionMessage.h"
#include "app/followup/SendOutcome.h"
#include "model/base/Utf8Codec.h"
#include "services/interfaces/IDocumentParser.h"
#include "services/parser/DocumentComparison.h"
#include "services/parser/DocumentCopy.h"
#include "tests/app/application/ContractWorld.h"
#include "tests/app/control/LineHistory.h"
#include "tests/app/control/PortalDeskFixture.h"
#include "tests/gui/SettledSize.h"
#include "tools/portal/HolderDocuments.h"
#include "tools/portal/SoftwareHolder.h"
#include "views/envelope/EnvelopeView.h"
#include "views/signatures/SignatureView.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{
using controllertest::bytesOf;
using controllertest::DialogClicker;

const char* const stoppedSendNoticeTag = "Doc%RegisteredDeliveryNotice";

const kvportal::World& stoppedSendWorld()
{
    static const kvportal::World world = []
    {
        auto spec = kvportal::smallWorld();
        spec.documents = { applicationtest::serviceContract() };
        return kvportal::World::generate(spec);
    }();
    return world;
}

juce::TextEditor* stoppedSendEditor(juce::Component* root, const juce::String& name)
{
    if (root == nullptr)
        return nullptr;
    if (auto* editor = dynamic_cast<juce::TextEditor*>(root); editor != nullptr && root->getName() == name)
        return editor;
    for (auto* child : root->getChildren())
        if (auto* found = stoppedSendEditor(child, name))
            return found;
    return nullptr;
}

class StoppedSendTest : public controllertest::PortalDeskFixture
{
protected:
    void SetUp() override { startDesk(stoppedSendWorld(), "alice"); }

    /** A document of Alice's own, sealed for Bob and not yet sent, in a file of the working folder. */
    juce::File sealedFile(const juce::String& name)
    {
        kvportal::SoftwareHolder alice(stoppedSendWorld(), "alice");
        kvportal::HolderDocuments documents(alice);
        auto document =
            documents.create("Our offer.", subjectOf(name).toStdString(), "OF-2027-9", "C01-contract", false, "");
        document = documents.addAddressees(document, stoppedSendWorld(), { { "bob", 4, "" } });
        document = documents.seal(document, "OF-2027-9");
        const auto sealed = folder.getChildFile(name);
        EXPECT_TRUE(sealed.replaceWithData(document.data(), document.size()));
        return sealed;
    }

    /** The subject of the document sealed into the file named name. */
    static juce::String subjectOf(const juce::String& name)
    {
        return "Offer " + name.upToFirstOccurrenceOf(".", false, false);
    }
    /** The document sealed into the file, as every line names it. */
    static juce::String nameOf(const juce::File& file) { return "OF-2027-9, " + subjectOf(file.getFileName()); }

    void load(const juce::File& file)
    {
        controller->actionListenerCallback(actionmessage::make("COMMAND", file.getFullPathName()));
    }

    juce::String line(juce::Component* view) const
    {
        auto* editor = stoppedSendEditor(view, "infoText");
        if (editor == nullptr)
            return {};
        // A line cut to its place is whole in its tooltip.
        return editor->getTooltip().isNotEmpty() ? editor->getTooltip() : editor->getText();
    }
    juce::String statusLine() const { return line(controller->views.signatureView.getComponent()); }
    juce::String envelopeLine() const { return line(controller->views.envelopeView.getComponent()); }

    /** The registered name the file holds; empty while it holds none. */
    juce::String registeredNameIn(const juce::File& file) const
    {
        const auto copy =
            controller->services.parser->parseDocumentCopy(bytesOf(file), controller->getCardHolder().getUserId());
        if (copy == nullptr || copy->getSubmissionId().empty())
            return {};
        return juce::String(kvutils::toUtf8(copy->getSubmissionId() + u"." + copy->getRegisteredCopyNumber()));
    }

    /** Quits; the texts of the registration notices the quit showed. */
    juce::StringArray quitNotices()
    {
        DialogClicker clicker;
        for (int i = 0; i < 3; ++i)
            clicker.answer("OK");
        click("av_Exit");
        juce::StringArray told;
        for (const auto& dialog : clicker.seen)
            if (dialog.title.contains("registration"))
                told.add(dialog.text);
        return told;
    }
};

// Held by the portal once its whole body arrived, the sending is stopped with Abort; once the portal goes on, the
// file holds the one registration and the status line tells it, with no click.
TEST_F(StoppedSendTest, AbortAfterTheWholeDocumentLeftEndsWithItsRegistrationInTheFile)
{
    const auto sealed = sealedFile("offer.kvx");
    const auto named = nameOf(sealed);
    const auto documentsBefore = portal->snapshot().documents.size();
    fault(kvportal::Route::Transmit, kvportal::FaultAction::hold());
    load(sealed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() > 0; }, 60000));
    EXPECT_TRUE(
        guitest::pumpMessagesUntil([&] { return envelopeLine().contains(sendoutcome::beingSentMark()); }, 60000))
        << "while the portal is waited for, the Envelope says nothing of it: " << envelopeLine();

    controllertest::LineHistory history([this] { return statusLine(); });
    click("av_Abort");
    EXPECT_TRUE(history.said(sendoutcome::askedLine(named))) << statusLine();
    EXPECT_FALSE(history.said(sendoutcome::notSentLine(named)));
    // The listing the Abort started tells its count beside the line, which stays until a newer outcome comes.
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            const auto line = statusLine();
            return line.contains(sendoutcome::askedLine(named)) && line.contains("  |  ");
        },
        60000))
        << statusLine();
    portal->clearFaults();
    portal->releaseHeld();

    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&] { return bytesOf(sealed).find(stoppedSendNoticeTag) != std::string::npos; }, 60000))
        << "the file lacks its registration; the status line says: " << statusLine();
    const auto name = registeredNameIn(sealed);
    ASSERT_EQ(name.length(), 22) << name;
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return history.said(sendoutcome::registeredLine(named)); }, 60000))
        << history.lines.joinIntoString(" | ");
    EXPECT_FALSE(history.said(name)) << "the portal's number named the document";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 0; }, 60000));
    EXPECT_EQ(portal->snapshot().documents.size(), documentsBefore + 1) << "the document was registered twice";
    dismissAlerts();
    EXPECT_TRUE(quitNotices().isEmpty()) << "a file holding its registration is named at quit";
}

/** The controller's parser, counting what it reads on the message thread. */
class MessageThreadReads final : public kvinterfaces::IDocumentParser
{
public:
    explicit MessageThreadReads(std::shared_ptr<kvinterfaces::IDocumentParser> parser) : real(std::move(parser)) {}

    std::shared_ptr<kvinterfaces::DocumentCopy> parseDocumentCopy(const std::string& text,
                                                                  std::u16string userId) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++reads;
        return real->parseDocumentCopy(text, std::move(userId));
    }
    kvinterfaces::DocumentComparison
    compareDocumentCopies(const std::shared_ptr<const kvinterfaces::DocumentCopy>& first,
                          const std::shared_ptr<const kvinterfaces::DocumentCopy>& second) override
    {
        return real->compareDocumentCopies(first, second);
    }
    kvinterfaces::DocumentComparison compareDocumentCopies(const std::string& first, const std::string& second) override
    {
        return real->compareDocumentCopies(first, second);
    }
    void mergeDocumentCopies(const std::string& first, const std::string& second, std::string& output) override
    {
        real->mergeDocumentCopies(first, second, output);
    }

    std::atomic<int> reads { 0 };

private:
    std::shared_ptr<kvinterfaces::IDocumentParser> real;
};

// The Abort of a sending names the document as the lines named it while it was sent: it reads none of the sealed
// text on the message thread, which a document of a gigabyte would hold up for a second.
TEST_F(StoppedSendTest, AbortNamesTheSendingWithoutReadingTheSealedTextOnTheMessageThread)
{
    const auto sealed = sealedFile("large-offer.kvx");
    fault(kvportal::Route::Transmit, kvportal::FaultAction::hold());
    load(sealed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() > 0; }, 60000));
    const auto counting = std::make_shared<MessageThreadReads>(controller->services.parser);
    controller->services.parser = counting;

    controllertest::LineHistory history([this] { return statusLine(); });
    click("av_Abort");
    EXPECT_EQ(counting->reads.load(), 0) << "the Abort read the sealed text to name it";
    EXPECT_TRUE(history.said(sendoutcome::askedLine(nameOf(sealed)))) << statusLine();
    portal->clearFaults();
    portal->releaseHeld();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() == 0; }, 60000));
}

// A portal that refuses the connection never had the document: Abort says it was not sent and how to send it,
// and the quit names it as not sent, never as sent and unanswered.
TEST_F(StoppedSendTest, AbortOfASendThePortalNeverTookSaysNotSent)
{
    const auto sealed = sealedFile("offer.kvx");
    const auto named = nameOf(sealed);
    portal->stopListening();
    load(sealed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return envelopeLine().contains("(TRANSMIT FAILURE)"); }, 60000))
        << envelopeLine();
    dismissAlerts();
    click("av_Abort");
    EXPECT_TRUE(statusLine().contains(sendoutcome::notSentLine(named))) << statusLine();
    portal->resumeListening();
    const auto notices = quitNotices();
    ASSERT_EQ(notices.size(), 1) << notices.joinIntoString(" | ");
    EXPECT_TRUE(notices[0].contains("This sealed document was not sent")) << notices[0];
    EXPECT_TRUE(notices[0].contains(named)) << notices[0];
    EXPECT_FALSE(notices[0].contains(sealed.getFullPathName())) << notices[0];
    EXPECT_FALSE(notices[0].contains("has not answered")) << notices[0];
}

// One document held by the portal after its whole body arrived, another the portal never took: the quit names
// each under its own heading.
TEST_F(StoppedSendTest, TheQuitNamesEachSendUnderItsTrueHeading)
{
    const auto held = sealedFile("held.kvx");
    const auto refused = sealedFile("refused.kvx");
    fault(kvportal::Route::Transmit, kvportal::FaultAction::hold());
    load(held);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return portal->heldCount() > 0; }, 60000));
    portal->stopListening();
    load(refused);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return envelopeLine().contains("(TRANSMIT FAILURE)"); }, 60000))
        << envelopeLine();
    dismissAlerts();
    const auto notices = quitNotices();
    portal->resumeListening();
    ASSERT_EQ(notices.size(), 1) << notices.joinIntoString(" | ");
    const auto& text = notices[0];
    const auto sentPart =
        text.fromFirstOccurrenceOf("This sealed document was sent, and the portal has not answered", true, false)
            .upToFirstOccurrenceOf("\n\n", false, false);
    const auto notSentPart = text.fromFirstOccurrenceOf("This sealed document was not sent", true, false)
                                 .upToFirstOccurrenceOf("\n\n", false, false);
    EXPECT_TRUE(sentPart.contains(nameOf(held)) && !sentPart.contains(nameOf(refused))) << text;
    EXPECT_TRUE(notSentPart.contains(nameOf(refused)) && !notSentPart.contains(nameOf(held))) << text;
    // The file to load again is named beside the document, by its name alone.
    EXPECT_TRUE(sentPart.contains("(held.kvx)") && notSentPart.contains("(refused.kvx)")) << text;
    EXPECT_FALSE(text.contains(folder.getFullPathName())) << text;
}

/** The holder's language is the parameter: each language runs in a process of its own. */
class StoppedSendLinesTest : public StoppedSendTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ::setenv("KAVROLANG", GetParam(), 1);
        StoppedSendTest::SetUp();
    }

    void TearDown() override
    {
        StoppedSendTest::TearDown();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        ::unsetenv("KAVROLANG");
    }
};

// At 1000 px the line after a stopped send names the document by its reference and subject and shows whole what
// became of it and what to do first; the rest is whole in its tooltip.
TEST_P(StoppedSendLinesTest, TheLineAfterAStoppedSendIsReadAt1000Pixels)
{
    ASSERT_TRUE(guitest::resizeSettled(*window, 1000, window->getHeight()));
    const auto sealed = sealedFile("offer.kvx");
    portal->stopListening();
    load(sealed);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return envelopeLine().contains("(TRANSMIT FAILURE)"); }, 60000))
        << envelopeLine();
    dismissAlerts();
    click("av_Abort");
    portal->resumeListening();
    auto* editor = stoppedSendEditor(controller->views.signatureView.getComponent(), "infoText");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(guitest::deliverPostedMessages());
    const auto words = sendoutcome::notSentLine(nameOf(sealed));
    // What became of it and what to do: the sentence up to its detail.
    const auto first = words.upToFirstOccurrenceOf(";", false, false);
    ASSERT_TRUE(first.length() < words.length()) << words;
    EXPECT_TRUE(editor->getText().contains(first)) << "shown: " << editor->getText();
    EXPECT_TRUE(statusLine().contains(words)) << statusLine();
    EXPECT_FALSE(statusLine().contains(sealed.getFullPathName())) << statusLine();
    controller->views.tabsView->getTabs().setCurrentTabIndex(2);
    ASSERT_TRUE(guitest::deliverPostedMessages());
    guitest::saveSnapshot(*window, juce::String("lines_stopped_send_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, StoppedSendLinesTest, ::testing::Values("en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& language)
                         { return std::string(language.param); });
} // namespace
