// The main journeys, run as a user runs them: the main window with its views
// and controller, the portal emulator on 127.0.0.1, the demo world's cards.
// Each step clicks the views' buttons and fills their fields, then checks the
// buttons, tabs, captions and state pictures the window shows, in English and
// in French.

#include "app/control/common/ActionMessage.h"
#include "app/control/common/ViewCalls.h"
#include "app/text/WideText.h"
#include "model/base/Utf8Codec.h"
#include "model/document/Tarnil.h"
#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "security/card/CardFiles.h"
#include "services/comms/CommsManager.h"
#include "services/factory/ServiceFactory.h"
#include "services/parser/DocumentCopy.h"
#include "services/parser/SignedState.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RealInput.h"
#include "tests/gui/SettledSize.h"
#include "tests/journeys/JourneyDesk.h"
#include "tests/journeys/JourneyTexts.h"
#include "tests/platform/pdf/SanitizerOptions.inc"
#include "views/buttons/MultiImageButton.h"
#include "views/document/KvDocView.h"
#include "views/document/TextRendering.h"
#include "views/envelope/EnvelopeView.h"
#include "views/envelope/PersonListBoxModel.h"
#include "views/journal/FlexAddressee.h"
#include "views/journal/JournalView.h"
#include "views/look/MyLookAndFeel.h"
#include "views/signatures/SignatureItem.h"
#include "views/signatures/SignatureListEntry.h"
#include "views/signatures/SignatureView.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
using journeys::Desk;
using journeys::DialogAnswerer;
using journeys::Language;
using journeys::Pick;
using journeys::Text;
namespace texts = journeys::texts;

class Journeys : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile("tarnil-journey");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;

    Language language() const { return { GetParam() }; }
    juce::String text(const Text& key) const { return journeys::shown(language(), key); }
    juce::File home(const char* person) const { return folder.getChildFile(person); }

    /** The action button's state (-1 hidden, 0 disabled, 1 enabled), caption and tooltip. */
    void expectButton(Desk& desk, const Text& id, int state, const Text* tooltip = nullptr)
    {
        SCOPED_TRACE(id.key);
        SCOPED_TRACE(desk.describe().toStdString());
        auto* button = desk.shownButton(id.key);
        if (state < 0)
        {
            EXPECT_EQ(button, nullptr);
            return;
        }
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), state > 0);
        EXPECT_EQ(button->getButtonText(), text(id));
        if (tooltip != nullptr)
        {
            EXPECT_EQ(button->getTooltip(), text(*tooltip));
        }
    }

    /**
        The four tabs, each with its state (-1 hidden, so without caption; 0
        disabled; 1 enabled; 2 current) and the caption it shows when not hidden.
    */
    void expectTabs(Desk& desk, const std::array<int, 4>& states, const juce::StringArray& shownCaptions)
    {
        auto& bar = desk.tabs().getTabs().getTabbedButtonBar();
        SCOPED_TRACE(desk.describe().toStdString());
        for (int tab = 0; tab < 4; ++tab)
        {
            SCOPED_TRACE(tab);
            const int state = states[(size_t)tab];
            EXPECT_EQ(desk.tabCaptions()[tab], state < 0 ? juce::String() : shownCaptions[tab]);
            ASSERT_NE(bar.getTabButton(tab), nullptr);
            EXPECT_EQ(bar.getTabButton(tab)->isEnabled(), state >= 1);
            if (state == 2)
            {
                EXPECT_EQ(desk.currentTab(), tab);
            }
        }
    }

    /** The captions of the four tabs, with the third one given. */
    juce::StringArray captions(const juce::String& third) const
    {
        return { text(texts::tabEnvelope), text(texts::tabDocument), third, text(texts::tabJournal) };
    }

    /** The envelope's state picture: the frame of the document state. */
    static int envelopeStateFrame(Desk& desk)
    {
        auto* picture = dynamic_cast<juce::MultiImageButton*>(desk.find("DocState"));
        return picture == nullptr ? -1 : picture->getImageIndex();
    }

    /** The first row of the incoming list when it is on screen, else nullptr. */
    static juce::Component* firstListedDocument(Desk& desk)
    {
        auto* list = dynamic_cast<juce::ListBox*>(desk.find("incomingDocs"));
        auto* row = list == nullptr ? nullptr : list->getComponentForRowNumber(0);
        return row != nullptr && row->isShowing() ? row : nullptr;
    }

    /** Switches to a tab by clicking its button on the tab bar. */
    static void openTab(Desk& desk, int index)
    {
        auto* tab = desk.tabs().getTabs().getTabbedButtonBar().getTabButton(index);
        ASSERT_NE(tab, nullptr);
        Desk::clickOn(*tab);
        ASSERT_TRUE(Desk::waitUntil([&] { return desk.currentTab() == index; }));
    }

    /** From the incoming list at the start to the Document tab, where new content is made. */
    void startNewDocument(Desk& desk)
    {
        const juce::String incoming = text(texts::tabIncoming);
        // The start shows the incoming list alone.
        ASSERT_TRUE(Desk::waitUntil([&] { return desk.shownButton("av_Create") != nullptr; }));
        expectTabs(desk, { -1, -1, 2, -1 }, captions(incoming));
        expectButton(desk, texts::create, 1, &texts::createTip);
        expectButton(desk, texts::load, 1, &texts::loadTip);

        desk.click("av_Create");
        ASSERT_TRUE(Desk::waitUntil([&] { return desk.currentTab() == 1; }));
        expectTabs(desk, { -1, 2, 1, -1 }, captions(incoming));
        expectButton(desk, texts::import, 1, &texts::importTip);
        expectButton(desk, texts::edit, 1, &texts::editTip);
    }

    /**
        The Document tab offers to wrap the new content into an envelope. A new
        text hides the third tab, then renames it: it shows its caption, disabled.
    */
    void expectNewContent(Desk& desk, int thirdTab)
    {
        ASSERT_TRUE(Desk::waitUntil([&] { return desk.shownButton("av_Envelope") != nullptr; }));
        expectTabs(desk, { -1, 2, thirdTab, -1 }, captions(text(texts::tabSignatures)));
        expectButton(desk, texts::envelope, 1, &texts::envelopeTip);
        expectButton(desk, texts::abort, 1, &texts::abortTip);
    }

    /** Writes a text note, from the incoming list at the start. */
    void writeNote(Desk& desk, const juce::String& note)
    {
        startNewDocument(desk);
        ASSERT_FALSE(HasFatalFailure());
        desk.click("av_Edit");
        expectNewContent(desk, 0);
        ASSERT_FALSE(HasFatalFailure());
        auto* editor = dynamic_cast<juce::TextEditor*>(desk.find("textEditor"));
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->isReadOnly());
        editor->setText(note, true);
    }

    /** Alice's note to Carol, sealed while the portal takes no transmission: its file stays sealed, unregistered. */
    void sealWithoutSending(journeys::DemoPortal& portal, const juce::String& reference, juce::File& sealed)
    {
        {
            Desk alice(portal, "alice", language(), home("alice"));
            writeNote(alice, "Sealed by Alice.");
            ASSERT_FALSE(HasFatalFailure());
            portal.faultTransmissions(kvportal::FaultAction::status(503));
            alice.addressTo(reference, "Sealed elsewhere", "carol");
            ASSERT_FALSE(HasFatalFailure());
            DialogAnswerer answerer;
            answerer.answer(TRANS("Sign and seal the Document"), TRANS("Seal only"));
            alice.click("av_Seal");
            ASSERT_TRUE(alice.waitUntilOffered("av_re-Send")) << alice.describe();
            sealed = juce::File(alice.controller().document.path());
        }
        portal.emulator.clearFaults();
    }

    /** The transmissions the portal took so far. */
    static int transmissionsTo(const journeys::DemoPortal& portal)
    {
        int count = 0;
        for (const auto& request : portal.emulator.requests())
            count += request.route == kvportal::Route::Transmit ? 1 : 0;
        return count;
    }

    /**
        Wraps the content shown into an envelope to one person and seals it
        (signing first when sign is true); answers once the portal registered
        it, with the path of the sealed file.
    */
    juce::String addressAndSeal(Desk& desk, const juce::String& reference, const juce::String& subject,
                                const juce::String& addressee, bool sign)
    {
        desk.click("av_Envelope");
        EXPECT_TRUE(Desk::waitUntil([&] { return desk.currentTab() == 0; }));
        expectTabs(desk, { 2, 1, -1, -1 }, captions(text(texts::tabSignatures)));
        EXPECT_EQ(envelopeStateFrame(desk), 0) << "under preparation";
        expectButton(desk, texts::seal, 0);

        dynamic_cast<juce::TextEditor*>(desk.find("referenceText"))->setText(reference, true);
        dynamic_cast<juce::TextEditor*>(desk.find("subjectText"))->setText(subject, true);
        // Picked with the mouse, then picked again in the same row with the keyboard.
        desk.pickPerson(0, addressee, Pick::mouse);
        desk.pickPerson(0, addressee, Pick::keyboard);
        EXPECT_EQ(desk.envelope().getParticipants(true).size(), 1u);

        EXPECT_TRUE(Desk::waitUntil(
            [&]
            {
                auto* seal = desk.shownButton("av_Seal");
                return seal != nullptr && seal->isEnabled();
            }));
        expectButton(desk, texts::seal, 1, &texts::sealTip);

        DialogAnswerer answerer;
        answerer.answer(TRANS("Sign and seal the Document"), TRANS(sign ? "Sign and Seal" : "Seal only"));
        desk.click("av_Seal");
        EXPECT_TRUE(Desk::waitUntil([&] { return !answerer.pending(); }));
        // Sealed: the envelope is read-only and the transmission runs until the portal registered it.
        EXPECT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(desk) == 2; })) << "registered";
        return desk.controller().document.path();
    }

    /** Writes a note and sends it to one person. */
    juce::String writeAndSend(Desk& desk, const juce::String& reference, const juce::String& subject,
                              const juce::String& note, const juce::String& addressee, bool sign)
    {
        writeNote(desk, note);
        if (HasFatalFailure())
            return {};
        return addressAndSeal(desk, reference, subject, addressee, sign);
    }
};

TEST_P(Journeys, TabAndButtonCaptionsAreTranslated)
{
    journeys::DemoPortal portal;
    Desk desk(portal, "alice", language(), home("alice"));
    // The check of the window's texts stands on these keys being in the language's table.
    for (const Text& key :
         { texts::tabEnvelope, texts::tabDocument, texts::tabSignatures, texts::tabIncoming,  texts::tabJournal,
           texts::create,      texts::load,        texts::import,        texts::edit,         texts::envelope,
           texts::abort,       texts::seal,        texts::sign,          texts::open,         texts::accept,
           texts::refuse,      texts::ignore,      texts::signConsent,   texts::signContract, texts::authenticate })
    {
        auto* mappings = juce::LocalisedStrings::getCurrentMappings();
        ASSERT_NE(mappings, nullptr);
        EXPECT_TRUE(mappings->getMappings().containsKey(key.key)) << key.key;
        if (!language().french())
        {
            EXPECT_EQ(juce::translate(key.key), juce::String(key.english)) << key.key;
        }
    }
}

TEST_P(Journeys, AliceSendsANoteThatBobAcceptsOpensAndSigns)
{
    // Against the strict portal: paths as written, replies framed and laid out in every allowed way.
    journeys::DemoPortal portal(journeys::DemoPortal::strict());
    const juce::String note = "Dear Bob,\nplease sign the service note for 2027.\nAlice";
    juce::String aliceFile;
    {
        SCOPED_TRACE("Alice writes, signs and seals");
        Desk alice(portal, "alice", language(), home("alice"));
        aliceFile = writeAndSend(alice, "AL-2027-010", "Service note 2027", note, "bob", true);
        ASSERT_FALSE(HasFatalFailure());
        // At once, before any progress refresh: the journal and the Document tab describe the registered
        // document, nothing of the sealed one that awaited sending or of the new text it came from.
        const auto journalNow = Desk::textsOf(alice.journal());
        EXPECT_FALSE(journalNow.contains(TRANS("Sealed definitive document, awaiting to be transmitted")))
            << journalNow;
        const auto documentNow = Desk::textsOf(alice.document());
        EXPECT_FALSE(documentNow.contains(TRANS("New Plain Text Document"))) << documentNow;
        // The journal comes forward, and the progress refresh fills it from the portal.
        EXPECT_TRUE(Desk::waitUntil([&] { return alice.currentTab() == 3; })) << alice.describe();
        expectTabs(alice, { 1, 1, 1, 2 }, captions(journeys::signatureCaption(language(), 1)));
        EXPECT_TRUE(Desk::waitUntil(
            [&]
            {
                const auto journal = Desk::textsOf(alice.journal());
                return journal.contains("Registered") && journal.contains(TRANS(" Pending:"));
            }))
            << Desk::textsOf(alice.journal());
    }
    {
        SCOPED_TRACE("Bob accepts, opens and signs");
        Desk bob(portal, "bob", language(), home("bob"));
        juce::Component* row = nullptr;
        ASSERT_TRUE(Desk::waitUntil([&] { return (row = firstListedDocument(bob)) != nullptr; }));
        expectTabs(bob, { -1, -1, 2, -1 }, captions(text(texts::tabIncoming)));
        expectButton(bob, texts::accept, 1, &texts::acceptTip);
        expectButton(bob, texts::refuse, 1, &texts::refuseTip);
        EXPECT_TRUE(Desk::textsOf(*row).contains("Service note 2027")) << Desk::textsOf(*row);
        Desk::clickOn(*row);

        bob.click("av_Accept");
        ASSERT_TRUE(Desk::waitUntil([&] { return bob.shownButton("av_Open") != nullptr && bob.currentTab() == 0; }));
        expectTabs(bob, { 2, 0, 1, 1 }, captions(journeys::signatureCaption(language(), 1)));
        expectButton(bob, texts::open, 1, &texts::openTip);
        expectButton(bob, texts::authenticate, 0, &texts::authenticateTip);
        EXPECT_EQ(envelopeStateFrame(bob), 2) << "registered";

        bob.click("av_Open");
        ASSERT_TRUE(Desk::waitUntil([&] { return bob.shownButton("av_Sign/Contract") != nullptr; }));
        expectTabs(bob, { 1, 2, 1, 1 }, captions(journeys::signatureCaption(language(), 1)));
        auto* editor = dynamic_cast<juce::TextEditor*>(bob.find("textEditor"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getText(), note);
        expectButton(bob, texts::signContract, 1);
        expectButton(bob, texts::open, 0, &texts::openTip);

        bob.click("av_Sign/Contract");
        ASSERT_TRUE(Desk::waitUntil([&] { return bob.tabCaptions()[2] == journeys::signatureCaption(language(), 2); }));
        expectButton(bob, texts::signContract, 0);
        expectButton(bob, texts::authenticate, 0, &texts::authenticateTip);
        expectTabs(bob, { 1, 1, 2, 1 }, captions(journeys::signatureCaption(language(), 2)));
        ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(bob) == 5; })) << bob.describe();
        const auto journal = Desk::textsOf(bob.journal());
        EXPECT_TRUE(journal.contains("Executed")) << journal;
    }
    {
        SCOPED_TRACE("Alice's monitoring picks up Bob's signature");
        ASSERT_TRUE(juce::File(aliceFile).existsAsFile()) << aliceFile;
        Desk alice(portal, "alice", language(), home("alice"), aliceFile);
        ASSERT_TRUE(
            Desk::waitUntil([&] { return alice.tabCaptions()[2] == journeys::signatureCaption(language(), 2); }));
        ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(alice) == 5; })) << "executed";
        expectButton(alice, texts::authenticate, 0, &texts::authenticateTip);

        // Both rows were checked, Bob's against the portal's directory and Alice's own against her card.
        auto* rows = &alice.controller().views.signatureList;
        ASSERT_TRUE(Desk::waitUntil(
            [&]
            {
                return rows->size() == 2 && std::all_of(rows->begin(), rows->end(),
                                                        [](const SignatureListEntry* row)
                                                        { return row->check == SignatureListEntry::Check::valid; });
            }))
            << (rows->isEmpty() ? juce::String("no rows") : widetext::toJuce(rows->getFirst()->nameDetail));
        EXPECT_EQ(signatureCheckLabel(SignatureListEntry::Check::valid), text(texts::signedRow));

        // Both signatures verify: the pages behind the signatures' codes say the portal registered them.
        // The portal names a document by its partition, its submission id and the copy's number.
        const auto docUid = kvutils::toUtf8(alice.envelope().getDocUid());
        ASSERT_FALSE(docUid.empty());
        const auto documentId = portal.emulator.world().partition + "." + docUid;
        auto comms = alice.controller().services.factory->getCommsManager();
        for (const char* signer : { "alice", "bob" })
        {
            std::string page;
            const auto path = "/D/" + documentId + "/S/" + portal.person(signer).bannerText() + "/V";
            const int result = comms->request(path, "", page);
            EXPECT_NE(page.find("<p>Registered signature: yes"), std::string::npos)
                << path << " " << result << " " << comms->getLastMessage() << "\n"
                << page;
        }
    }
}

TEST_P(Journeys, CarolRefusesAndAliceSeesItRefused)
{
    journeys::DemoPortal portal;
    juce::String aliceFile;
    {
        Desk alice(portal, "alice", language(), home("alice"));
        aliceFile = writeAndSend(alice, "AL-2027-011", "Invitation", "Join us.", "carol", false);
        ASSERT_FALSE(HasFatalFailure());
    }
    {
        Desk carol(portal, "carol", language(), home("carol"));
        juce::Component* row = nullptr;
        ASSERT_TRUE(Desk::waitUntil([&] { return (row = firstListedDocument(carol)) != nullptr; }));
        Desk::clickOn(*row);
        carol.click("av_Refuse");
        ASSERT_TRUE(Desk::waitUntil([&] { return carol.shownButton("av_Create") != nullptr; }));
        expectButton(carol, texts::create, 1, &texts::createTip);
        expectButton(carol, texts::accept, -1);
    }
    {
        Desk alice(portal, "alice", language(), home("alice"), aliceFile);
        ASSERT_TRUE(Desk::waitUntil(
            [&]
            {
                const auto refused = alice.journal().getGroupEntries(0);
                return refused.size() == 1;
            }));
        const auto journal = Desk::textsOf(alice.journal());
        EXPECT_TRUE(journal.contains("Refused")) << journal;
    }
}

TEST_P(Journeys, AliceSealsAnImportedPdfWithoutSigningAndExportsItsContent)
{
    journeys::DemoPortal portal;
    Desk alice(portal, "alice", language(), home("alice"));
    const auto source = folder.getChildFile("offer.pdf");
    ASSERT_TRUE(juce::File(TARNIL_DEMO_WORLD_DIR).getChildFile("contract.pdf").copyFileTo(source));

    startNewDocument(alice);
    ASSERT_FALSE(HasFatalFailure());
    DialogAnswerer chooser;
    chooser.choose(source);
    alice.click("av_Import");
    ASSERT_TRUE(Desk::waitUntil([&] { return !chooser.pending(); }));
    expectNewContent(alice, -1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(alice.document().getPdfRendering(), nullptr);
    // Converted to PDF/A on the way in.
    const std::string pdfA = alice.document().getContentBytes();
    ASSERT_EQ(pdfA.rfind("%PDF", 0), 0u);
    EXPECT_NE(pdfA.find("pdfaid"), std::string::npos);
    juce::MemoryBlock original;
    ASSERT_TRUE(source.loadFileAsData(original));
    EXPECT_NE(pdfA, std::string(static_cast<const char*>(original.getData()), original.getSize()));

    addressAndSeal(alice, "AL-2027-012", "Offer", "bob", false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(alice.tabCaptions()[2], journeys::signatureCaption(language(), 0)) << "sealed without signing";

    openTab(alice, 1);
    const auto exported = folder.getChildFile("exported.pdf");
    DialogAnswerer saver;
    saver.choose(exported);
    auto* exportButton = dynamic_cast<juce::Button*>(alice.find("exportButton"));
    ASSERT_NE(exportButton, nullptr);
    ASSERT_TRUE(Desk::waitUntil([&] { return exportButton->isEnabled() && exportButton->isShowing(); }));
    exportButton->triggerClick();
    ASSERT_TRUE(Desk::waitUntil([&] { return !saver.pending() && exported.existsAsFile(); }));
    juce::MemoryBlock written;
    ASSERT_TRUE(Desk::waitUntil([&] { return exported.loadFileAsData(written) && written.getSize() == pdfA.size(); }));
    EXPECT_TRUE(written.matches(pdfA.data(), pdfA.size()));
}

TEST_P(Journeys, ASealedDocumentLeftWhileOnItsWayIsSentAgainWhenShownAgain)
{
    journeys::DemoPortal portal;
    juce::String firstFile;
    {
        Desk alice(portal, "alice", language(), home("alice"));
        firstFile = writeAndSend(alice, "AL-2027-013", "First note", "One.", "bob", false);
        ASSERT_FALSE(HasFatalFailure());
    }
    Desk alice(portal, "alice", language(), home("alice"));
    writeNote(alice, "Two.");
    ASSERT_FALSE(HasFatalFailure());
    // The portal keeps the second transmission while the first document is shown again.
    portal.faultTransmissions(kvportal::FaultAction::hold());

    alice.addressTo("AL-2027-014", "Second note", "bob");
    ASSERT_FALSE(HasFatalFailure());
    DialogAnswerer answerer;
    answerer.answer(TRANS("Sign and seal the Document"), TRANS("Seal only"));
    alice.click("av_Seal");
    ASSERT_TRUE(Desk::waitUntil([&] { return portal.emulator.heldCount() > 0; }));
    const auto sealedFile = juce::File(alice.controller().document.path());
    ASSERT_TRUE(sealedFile.existsAsFile()) << sealedFile.getFullPathName();

    auto& parser = *alice.controller().services.factory->getDocumentParser();
    const auto userId = alice.controller().getCardHolder().getUserId();
    const auto sealedState = [&]
    {
        juce::MemoryBlock bytes;
        if (!sealedFile.loadFileAsData(bytes))
            return -1;
        const std::string text(static_cast<const char*>(bytes.getData()), bytes.getSize());
        return int(parser.parseDocumentCopy(text, userId)->getDocumentState());
    };

    // A second start names the first document: the transmission on its way stops, the sealed file stays sealed.
    alice.controller().actionListenerCallback(actionmessage::make("COMMAND", firstFile));
    ASSERT_TRUE(Desk::waitUntil([&] { return alice.envelope().getReference() == u"AL-2027-013"; })) << alice.describe();
    portal.emulator.clearFaults();
    portal.emulator.releaseHeld();
    ASSERT_TRUE(Desk::waitUntil([&] { return portal.emulator.heldCount() == 0; }));
    EXPECT_EQ(sealedState(), 2);

    // Shown again, the sealed document goes on its way and its file takes the registration.
    alice.controller().actionListenerCallback(actionmessage::make("COMMAND", sealedFile.getFullPathName()));
    ASSERT_TRUE(Desk::waitUntil([&] { return alice.envelope().getReference() == u"AL-2027-014"; })) << alice.describe();
    ASSERT_TRUE(Desk::waitUntil([&] { return sealedState() >= 3; })) << "the sealed file never got its registration";
    ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(alice) == 2; })) << "registered";
}

/**
    Bob accepts the first document listed, opens it and signs it; answers once the portal has his signature.
*/
void acceptOpenAndSign(Desk& bob)
{
    juce::Component* row = nullptr;
    ASSERT_TRUE(Desk::waitUntil(
        [&]
        {
            auto* list = dynamic_cast<juce::ListBox*>(bob.find("incomingDocs"));
            row = list == nullptr ? nullptr : list->getComponentForRowNumber(0);
            return row != nullptr && row->isShowing();
        }));
    Desk::clickOn(*row);
    bob.click("av_Accept");
    ASSERT_TRUE(Desk::waitUntil([&] { return bob.shownButton("av_Open") != nullptr; })) << bob.describe();
    bob.click("av_Open");
    ASSERT_TRUE(bob.waitUntilOffered("av_Sign/Contract")) << bob.describe();
    bob.click("av_Sign/Contract");
    ASSERT_TRUE(Desk::waitUntil(
        [&]
        {
            auto* signing = bob.shownButton("av_Sign/Contract");
            return signing != nullptr && !signing->isEnabled();
        }))
        << bob.describe();
}

// Alice seals while the portal does not answer and leaves; the portal registers the document later and Bob signs
// it. Loading her file sends it again: the portal answers with the registration and its journal as it stands now,
// and the file takes the portal's copy with it, Bob's signature among it, as any registered file would.
TEST_P(Journeys, AFileRegisteredAfterAStoppedSendHoldsTheSignaturesMadeSince)
{
    journeys::DemoPortal portal;
    juce::String aliceFile;
    {
        Desk alice(portal, "alice", language(), home("alice"));
        writeNote(alice, "Quote for the roof works.");
        ASSERT_FALSE(HasFatalFailure());
        portal.faultTransmissions(kvportal::FaultAction::hold());
        alice.addressTo("AL-2027-020", "Roof quote", "bob");
        ASSERT_FALSE(HasFatalFailure());
        DialogAnswerer answerer;
        answerer.answer(TRANS("Sign and seal the Document"), TRANS("Sign and Seal"));
        alice.click("av_Seal");
        ASSERT_TRUE(Desk::waitUntil([&] { return portal.emulator.heldCount() > 0; }));
        aliceFile = alice.controller().document.path();
    }
    // The portal comes back and registers what it held.
    portal.emulator.clearFaults();
    portal.emulator.releaseHeld();
    ASSERT_TRUE(Desk::waitUntil([&] { return portal.emulator.heldCount() == 0; }));
    {
        Desk bob(portal, "bob", language(), home("bob"));
        ASSERT_NO_FATAL_FAILURE(acceptOpenAndSign(bob));
    }

    Desk alice(portal, "alice", language(), home("alice"), aliceFile);
    ASSERT_TRUE(Desk::waitUntil([&] { return alice.tabCaptions()[2] == journeys::signatureCaption(language(), 2); }))
        << alice.describe();
    ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(alice) == 5; })) << "executed: " << alice.describe();
    // The file holds both signatures: a later start shows them from it, without asking the portal.
    auto& parser = *alice.controller().services.factory->getDocumentParser();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(aliceFile).loadFileAsData(bytes));
    const auto copy = parser.parseDocumentCopy(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()),
                                               alice.controller().getCardHolder().getUserId());
    int signedRows = 0;
    for (const auto& signatory : copy->getSignatories())
        signedRows += signatory != nullptr && kvservice::isSigned(*signatory) ? 1 : 0;
    EXPECT_EQ(signedRows, 2);
}

/**
    Notes every alert that tells a failed transmission while it shows. A timer, since the alert runs its own
    loop, inside which the test's waiting looks at nothing.
*/
class FailureAlerts : public juce::Timer
{
public:
    /** Records the alerts of that title (translated when made); by default the failed transmissions'. */
    explicit FailureAlerts(const juce::String& title = "Communication Error") : shownTitle(TRANS(title))
    {
        startTimer(20);
    }
    ~FailureAlerts() override { stopTimer(); }

    void timerCallback() override
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int index = 0; index < desktop.getNumComponents(); ++index)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(index));
                alert != nullptr && alert->getName() == shownTitle && !seen.contains(alert))
            {
                seen.add(alert);
                told.add(alert->getDescription());
            }
    }

    juce::StringArray told;

private:
    const juce::String shownTitle;
    juce::Array<juce::AlertWindow*> seen;
};

/** The text of the Envelope view's warning line. */
juce::String warningLine(Desk& desk)
{
    for (auto* child : desk.envelope().getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getName() == "warningLabel")
            return label->getText();
    return "(none)";
}

/**
    After the portal answered a transmission with 503: the alert says what failed and what to do above the
    technical cause, the warning line no longer says the document is on its way, and the tab of the
    signatures it bears stays.
*/
void expectLinesOfAFailedTransmission(Desk& desk, Language language, FailureAlerts& alerts, int count)
{
    ASSERT_TRUE(Desk::waitUntil([&] { return alerts.told.size() >= count; }));
    const auto told = alerts.told[count - 1];
    EXPECT_TRUE(told.contains(TRANS("Document [%s]\nTransmission FAILURE").upToFirstOccurrenceOf("[", false, false)))
        << told;
    EXPECT_TRUE(told.contains(TRANS("The portal did not answer; try again later") + "\n\n" + TRANS("Cause: "))) << told;
    EXPECT_TRUE(told.contains("HTTP_503")) << told;
    EXPECT_EQ(warningLine(desk), "") << "nothing is on its way";
    juce::TextEditor* info = nullptr;
    for (auto* child : desk.envelope().getChildren())
        if (child->getName() == "infoText")
            info = dynamic_cast<juce::TextEditor*>(child);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getText().endsWith("(TRANSMIT FAILURE)")) << info->getText();
    EXPECT_EQ(desk.tabCaptions()[2], journeys::signatureCaption(language, 0)) << desk.describe();
}

TEST_P(Journeys, ReSendAfterAFailedTransmissionSendsTheDocumentAgain)
{
    journeys::DemoPortal portal;
    Desk alice(portal, "alice", language(), home("alice"));
    writeNote(alice, "Three.");
    ASSERT_FALSE(HasFatalFailure());
    portal.faultTransmissions(kvportal::FaultAction::status(503));

    alice.addressTo("AL-2027-015", "Third note", "bob");
    ASSERT_FALSE(HasFatalFailure());
    DialogAnswerer answerer;
    FailureAlerts alerts;
    answerer.answer(TRANS("Sign and seal the Document"), TRANS("Seal only"));
    alice.click("av_Seal");

    // The failure offers the button with its tooltip...
    ASSERT_TRUE(alice.waitUntilOffered("av_re-Send")) << alice.describe();
    expectButton(alice, texts::reSend, 1, &texts::reSendTip);
    EXPECT_EQ(envelopeStateFrame(alice), 3) << "transmission failure";
    expectLinesOfAFailedTransmission(alice, language(), alerts, 1);

    // A re-Send that fails again, clicked with the pointer: the same lines, nothing of the transmission it began.
    // Once the alert closed by itself; the pointer comes from elsewhere, as a hand's does.
    ASSERT_TRUE(Desk::waitUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    ASSERT_TRUE(guitest::xdotool({ "mousemove", "5", "5" }));
    ASSERT_TRUE(guitest::clickOn(*alice.shownButton("av_re-Send")));
    ASSERT_TRUE(Desk::waitUntil([&] { return alerts.told.size() >= 2; })) << alice.describe();
    ASSERT_TRUE(alice.waitUntilOffered("av_re-Send")) << alice.describe();
    expectLinesOfAFailedTransmission(alice, language(), alerts, 2);

    // ...and its click sends the document again, now that the portal answers.
    portal.emulator.clearFaults();
    alice.click("av_re-Send");
    ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(alice) == 2; })) << "registered: " << alice.describe();
    expectButton(alice, texts::reSend, 0);
}

// The portal registers what an account sends: a sealed file that another person sealed is shown, never sent,
// neither when it is loaded nor when re-sending is asked for.
TEST_P(Journeys, AnotherPersonsSealedFileIsNeverSent)
{
    journeys::DemoPortal portal;
    const auto carried = home("bob").getChildFile("from-alice.kvx");
    juce::File sealed;
    ASSERT_NO_FATAL_FAILURE(sealWithoutSending(portal, "AL-2027-016", sealed));
    ASSERT_TRUE(carried.getParentDirectory().createDirectory());
    ASSERT_TRUE(sealed.copyFileTo(carried));
    const auto transmissions = [&] { return transmissionsTo(portal); };
    const int before = transmissions();
    const auto bytesOf = [](const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return block;
    };
    const auto bytes = bytesOf(carried);

    Desk bob(portal, "bob", language(), home("bob"));
    const auto told = TRANS("This document was sealed by another person: it is not sent");
    bob.controller().actionListenerCallback(actionmessage::make("COMMAND", carried.getFullPathName()));
    ASSERT_TRUE(Desk::waitUntil([&] { return Desk::textsOf(bob.envelope()).contains(told); })) << bob.describe();
    EXPECT_FALSE(bob.controller().sending.isArmed());

    // Asked to send it again, the job refuses as well and says so once more.
    viewcalls::setWarning(bob.controller().views, {});
    bob.controller().sending.resend();
    ASSERT_TRUE(Desk::waitUntil([&] { return Desk::textsOf(bob.envelope()).contains(told); })) << bob.describe();
    EXPECT_EQ(transmissions(), before) << "nothing went to the portal under Bob's account";
    EXPECT_TRUE(bytesOf(carried) == bytes) << "the carried file is left as it came";

    // The seal's banner made Bob's says nothing of who sealed: the seal checks only with Alice's key, not with
    // Bob's card, so loading it sends nothing either.
    const auto renamed = home("bob").getChildFile("from-alice-renamed.kvx");
    {
        kvdoc::Tarnil document;
        document.setValueBytes(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
        auto& signatory =
            document.getChildAs<kvdoc::CompositeItem>("Snd%SenderSeal").getChildAs<kvdoc::CompositeItem>("Signatory");
        signatory.removeAll("Banner");
        signatory.addChild(std::make_unique<kvdoc::BinaryItem>("Banner", portal.person("bob").bannerBytes,
                                                               kvdoc::ByteRepresentation_Raw));
        std::string written;
        document.serialize(written);
        ASSERT_TRUE(renamed.replaceWithData(written.data(), written.size()));
    }
    viewcalls::setWarning(bob.controller().views, {});
    bob.controller().actionListenerCallback(actionmessage::make("COMMAND", renamed.getFullPathName()));
    ASSERT_TRUE(Desk::waitUntil([&] { return Desk::textsOf(bob.envelope()).contains(told); })) << bob.describe();
    EXPECT_EQ(transmissions(), before) << "a seal that only names Bob is not Bob's own";
}

// The holder's own seal, which the card cannot confirm when the document is to go (its key unreadable then), is
// not another person's: nothing is sent, the holder is told to check the card, and may send it again.
TEST_P(Journeys, AnOwnSealTheCardCannotConfirmIsNotSentAndOffersAResend)
{
    journeys::DemoPortal portal;
    juce::File sealed;
    ASSERT_NO_FATAL_FAILURE(sealWithoutSending(portal, "AL-2027-017", sealed));
    const int before = transmissionsTo(portal);

    // Alice's card, its public key cut short: the card names her, but cannot give its certificate.
    auto card = portal.person("alice").cardImage;
    auto* key = card.find({ kvcard::publicKeyDirectoryId, kvcard::publicKeyFileId });
    ASSERT_NE(key, nullptr);
    key->data.resize(8);
    Desk alice(portal, "alice", language(), home("alice"), sealed.getFullPathName(), &card);
    // Made once the desk's language is in place; the transmission waits for its timer.
    FailureAlerts alerts("Status");
    ASSERT_TRUE(Desk::waitUntil([&] { return !alerts.told.isEmpty(); })) << alice.describe();
    EXPECT_TRUE(
        alerts.told[0].contains(TRANS("Your card did not confirm this document's seal: it is not sent. Check that your "
                                      "card is in its reader, then resend it.")))
        << alerts.told[0];
    ASSERT_TRUE(alice.waitUntilOffered("av_re-Send")) << alice.describe();
    EXPECT_FALSE(
        Desk::textsOf(alice.envelope()).contains(TRANS("This document was sealed by another person: it is not sent")));
    EXPECT_EQ(transmissionsTo(portal), before) << "nothing was sent";
}

std::string languageName(const ::testing::TestParamInfo<const char*>& parameter)
{
    return parameter.param;
}

/** A picture of the desk's window as the screen shows it, kept as an artifact. */
void shootWindow(Desk& desk, const juce::String& name)
{
    desk.window().repaint();
    ASSERT_TRUE(guitest::deliverPostedMessages());
    const auto screen = guitest::screenImage();
    ASSERT_TRUE(screen.isValid());
    const auto bounds = desk.window().getScreenBounds().getIntersection(screen.getBounds());
    EXPECT_TRUE(guitest::saveImage(screen.getClippedImage(bounds), name).existsAsFile()) << name;
}

/**
    Every caption of a text button shown fits its button in the font the look writes it in; no journal entry and
    no Envelope date is cut.
*/
void expectNothingCut(Desk& desk)
{
    auto* look = dynamic_cast<MyLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(look, nullptr);
    std::function<void(juce::Component&)> visit = [&](juce::Component& component)
    {
        if (auto* button = dynamic_cast<juce::TextButton*>(&component);
            button != nullptr && button->isShowing() && button->getButtonText().isNotEmpty())
        {
            const auto font = look->buttonTextFont(*button);
            EXPECT_LE(font.getStringWidthFloat(button->getButtonText()),
                      static_cast<float>(look->buttonTextArea(*button).getWidth()))
                << "\"" << button->getButtonText() << "\" squeezed in " << button->getWidth() << " px";
        }
        // A journal entry's lines are made narrower down to the label's least scale, then cut.
        if (auto* entry = dynamic_cast<JournalView::FlexAddressee*>(&component); entry != nullptr && entry->isShowing())
            for (const auto* label : { &entry->getLabel(), &entry->getDetailLabel() })
            {
                const auto room = label->getBorderSize().subtractedFrom(label->getLocalBounds());
                EXPECT_LE(label->getFont().getHeight(), static_cast<float>(room.getHeight())) << entry->getText();
                EXPECT_LE(label->getFont().getStringWidthFloat(label->getText()) * label->getMinimumHorizontalScale(),
                          static_cast<float>(room.getWidth()))
                    << "\"" << label->getText() << "\" cut in " << room.getWidth() << " px";
            }
        // The Envelope's dates show whole.
        if (auto* date = dynamic_cast<juce::TextEditor*>(&component);
            date != nullptr && date->isShowing() &&
            (date->getName() == "createdOrSealedDate" || date->getName() == "registeredDate"))
        {
            EXPECT_LE(date->getTextWidth(), date->getWidth() - date->getBorder().getLeftAndRight())
                << "\"" << date->getText() << "\" cut in " << date->getWidth() << " px";
        }
        for (auto* child : component.getChildren())
            visit(*child);
    };
    visit(desk.window());
}

class Narrow : public Journeys
{
protected:
    /**
        What the desk shows, laid out at the window's first width and at 700 px: nothing squeezed. The French
        view at 700 px is kept as a picture.
    */
    void look(Desk& desk, const juce::String& picture)
    {
        Desk::closeAlerts();
        if (firstWidth == 0)
            firstWidth = desk.window().getWidth();
        for (const int width : { firstWidth, 700 })
        {
            SCOPED_TRACE(picture + " at " + juce::String(width) + " px");
            ASSERT_TRUE(guitest::resizeSettled(desk.window(), width, desk.window().getHeight()));
            ASSERT_TRUE(guitest::deliverPostedMessages());
            expectNothingCut(desk);
        }
        if (language().french())
            shootWindow(desk, "fr_700_" + picture);
    }

    int firstWidth = 0;
};

TEST_P(Narrow, EveryViewAtTheFirstWidthAndAt700Pixels)
{
    journeys::DemoPortal portal;
    {
        Desk alice(portal, "alice", language(), home("alice"));
        ASSERT_TRUE(Desk::waitUntil(
            [&]
            {
                return alice.shownButton("av_Create") != nullptr &&
                       Desk::textsOf(alice.signatures()).contains(TRANS("There are no items to display"));
            }))
            << Desk::textsOf(alice.signatures());
        look(alice, "incoming_empty");
        writeNote(alice, "Cher Bob,\nvoici la note de service pour 2027.\nAlice");
        ASSERT_FALSE(HasFatalFailure());
        look(alice, "document_text");

        alice.addressTo("AL-2027-012", "Note de service 2027", "bob");
        ASSERT_FALSE(HasFatalFailure());
        look(alice, "envelope_preparing");

        DialogAnswerer answerer;
        answerer.answer(TRANS("Sign and seal the Document"), TRANS("Sign and Seal"));
        alice.click("av_Seal");
        ASSERT_TRUE(Desk::waitUntil([&] { return !answerer.pending(); }));
        ASSERT_TRUE(Desk::waitUntil([&] { return envelopeStateFrame(alice) == 2; })) << "registered";
        ASSERT_TRUE(Desk::waitUntil(
            [&]
            {
                const auto journal = Desk::textsOf(alice.journal());
                return alice.currentTab() == 3 && journal.contains(TRANS(" Pending:"));
            }))
            << Desk::textsOf(alice.journal());
        look(alice, "journal");
        openTab(alice, 2);
        look(alice, "signatures");
        openTab(alice, 0);
        look(alice, "envelope_sealed");
        openTab(alice, 1);
        look(alice, "document_sealed");
    }
    {
        Desk bob(portal, "bob", language(), home("bob"));
        ASSERT_TRUE(Desk::waitUntil([&] { return firstListedDocument(bob) != nullptr; }));
        look(bob, "incoming_list");
    }
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, Narrow, ::testing::Values("en", "fr"), languageName);

INSTANTIATE_TEST_SUITE_P(InBothLanguages, Journeys, ::testing::Values("en", "fr"), languageName);
} // namespace
