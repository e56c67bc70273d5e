/*
 * Sets up the demo portal emulator and drives a desk over it: the main window and its views over
 * an AppController, started with the same start messages as the application, searched by component
 * name, and clicked and typed into through the window's peer while the message loop is pumped.
 * DemoPortal loads the demo world's persons and runs the emulator for its own lifetime. Desk
 * changes process-wide state in its constructor (working directory, KAVROLANG) and puts it back in
 * its destructor after the controller is gone. DialogAnswerer answers from a timer, which still
 * fires while a modal dialog runs its own loop.
 */
#include "tests/journeys/JourneyDesk.h"

#include "app/application/TarnilToolApplication.h"
#include "services/factory/ServiceFactory.h"
#include "tests/gui/GuiTestSupport.h"
#include "tools/portal/DocumentModel.h"
#include "views/buttons/MultiImageButton.h"
#include "views/document/KvDocView.h"
#include "views/envelope/EnvelopeView.h"
#include "views/envelope/ParticipantRow.h"
#include "views/envelope/PersonSelectionPopUp.h"
#include "views/journal/JournalView.h"
#include "views/signatures/SignatureView.h"
#include "views/tabs/TabsView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace journeys
{
namespace
{
// Reads world.json from TARNIL_DEMO_WORLD_DIR and parses it with that folder as its base, then
// drops the seed documents so the world holds persons only.
kvportal::WorldSpec demoPersons()
{
    const std::string folder = TARNIL_DEMO_WORLD_DIR;
    std::ifstream file(folder + "/world.json");
    std::stringstream text;
    text << file.rdbuf();
    auto spec = kvportal::WorldSpec::fromJson(text.str(), folder);
    spec.documents.clear();
    return spec;
}

// Depth first, a component's own text before its children's. Only the first matching kind is taken
// (Label, then TextEditor, then Button), so each component adds at most one line.
void collectTexts(juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
        texts.add(label->getText());
    else if (auto* editor = dynamic_cast<juce::TextEditor*>(&component))
        texts.add(editor->getText());
    else if (auto* button = dynamic_cast<juce::Button*>(&component))
        texts.add(button->getButtonText());
    for (auto* child : component.getChildren())
        collectTexts(*child, texts);
}

// Pre-order over descendants: a child is added before its own children are searched, and the
// parent itself is never tested.
template <class Kind> void collectOfType(juce::Component& parent, juce::Array<Kind*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Kind*>(child))
            found.add(match);
        collectOfType(*child, found);
    }
}

template <class Kind> juce::Array<Kind*> childrenOfType(juce::Component& parent)
{
    juce::Array<Kind*> found;
    collectOfType(parent, found);
    return found;
}

// juce::Array::getFirst gives a default value when the array is empty, so this returns nullptr
// when nothing of that kind exists.
template <class Kind> Kind* findChildOfType(juce::Component& parent)
{
    return childrenOfType<Kind>(parent).getFirst();
}

// Returns the first match in depth-first order; a child's whole subtree is searched before its
// next sibling, and the parent's own name is not compared.
juce::Component* findIn(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findIn(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

kvportal::EmulatorOptions DemoPortal::strict()
{
    kvportal::EmulatorOptions options;
    options.strict = true;
    return options;
}

// The document model is installed before the world is generated and loaded, and the emulator
// starts last, so it serves a world that is already complete.
DemoPortal::DemoPortal(const kvportal::EmulatorOptions& options) : emulator(options)
{
    kvportal::installDocumentModel();
    emulator.loadWorld(kvportal::World::generate(demoPersons()));
    emulator.start();
}

DemoPortal::~DemoPortal()
{
    emulator.stop();
}

const kvportal::WorldPerson& DemoPortal::person(const std::string& id) const
{
    const auto* found = emulator.world().person(id);
    if (found == nullptr)
        throw std::invalid_argument("no person " + id + " in the demo world");
    return *found;
}

// A count of -1 keeps the rule for every transmission until the emulator's faults are cleared.
void DemoPortal::faultTransmissions(const kvportal::FaultAction& action)
{
    kvportal::FaultRule rule;
    rule.route = kvportal::Route::Transmit;
    rule.times = -1;
    rule.action = action;
    emulator.addFault(rule);
}

// The working directory is captured before the constructor changes it, so the destructor can
// restore it.
Desk::Desk(DemoPortal& portal, const std::string& personId, Language language, const juce::File& home,
           const juce::String& documentFile, const kvcardkit::CardImage* card)
    : previousDirectory(juce::File::getCurrentWorkingDirectory())
{
    // New and fetched documents go to the working folder, as in the person's home under run.sh.
    home.createDirectory();
    home.setAsCurrentWorkingDirectory();
    // Set before the controller and the window are made, so anything that reads it at start sees
    // the desk's language.
    setenv("KAVROLANG", language.name, 1);
    // A given card replaces the person's own card image from the demo world.
    cardReader.insert(card != nullptr ? *card : portal.person(personId).cardImage);

    appController =
        std::make_unique<AppController>(std::make_shared<kvservice::ServiceFactory>(portal.emulator.baseUrl()));
    // Replaced with a no-op, so a quit asked for during a journey does nothing.
    appController->quitRequest = [] {};
    mainWindow = std::make_unique<TarnilToolApplication::MainWindow>(appController.get());
    mainWindow->setVisible(true);
    // What the application sends when it starts.
    const auto commandLine = documentFile.isEmpty() ? juce::String() : documentFile.quoted();
    // The start messages are handed straight to the controller, in order, rather than being
    // posted.
    for (const auto& message : TarnilToolApplication::startMessages(commandLine, true))
        appController->actionListenerCallback(message);
}

Desk::~Desk()
{
    // As the application ends: the work stops, the window and its views go, then the controller.
    appController->stopBackgroundWork();
    closeAlerts();
    mainWindow.reset();
    appController.reset();
    // Flushes messages posted during teardown while the desk's language mappings are still set;
    // the mappings are cleared only afterwards.
    EXPECT_TRUE(guitest::deliverPostedMessages());
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    unsetenv("KAVROLANG");
    previousDirectory.setAsCurrentWorkingDirectory();
}

bool Desk::waitUntil(const std::function<bool()>& condition, int cap)
{
    return guitest::pumpMessagesUntil(condition, cap);
}

juce::Array<juce::Component*> Desk::roots() const
{
    // The tabs hold only the current view as a child, so each view is searched as well.
    return { mainWindow.get(), appController->views.envelopeView, appController->views.docView,
             appController->views.signatureView, appController->views.journalView };
}

// Roots are tried in the order roots() gives them, with the main window first, and the first root
// holding a match wins.
juce::Component* Desk::find(const juce::String& name) const
{
    for (auto* root : roots())
        if (root != nullptr)
            if (auto* found = findIn(*root, name))
                return found;
    return nullptr;
}

// isVisible checks only the button's own flag; waitUntilOffered adds isShowing to require that its
// parents are shown as well.
juce::Button* Desk::shownButton(const juce::String& id) const
{
    auto* button = dynamic_cast<juce::Button*>(find(id));
    return button != nullptr && button->isVisible() ? button : nullptr;
}

bool Desk::waitUntilOffered(const juce::String& id) const
{
    return waitUntil(
        [&]
        {
            auto* button = shownButton(id);
            return button != nullptr && button->isEnabled() && button->isShowing();
        });
}

void Desk::click(const juce::String& id)
{
    ASSERT_TRUE(waitUntilOffered(id)) << id.toStdString() << " is not offered";
    shownButton(id)->triggerClick();
}

void Desk::pickPerson(int row, const juce::String& search, Pick pick)
{
    auto& field = envelope().getParticipantRow(row)->nameField;
    PersonSelectionPopUp* popUp = nullptr;
    // The wait ends only when the pop-up shows exactly one person, so the pick below can only take
    // that person. On failure, the message tells whether the pop-up was never shown, shown or
    // hidden, and how many persons it held.
    ASSERT_TRUE(guitest::typeUntilOffered(
        field, search,
        [&]
        {
            popUp = envelope().getPersonPopUp();
            return popUp != nullptr && popUp->isVisible() && popUp->getNumPersons() == 1;
        },
        [&] { return popUp == nullptr || !popUp->isVisible(); }))
        << "field '" << field.getText() << "', pop-up "
        << (popUp == nullptr ? juce::String("never shown")
                             : (popUp->isVisible() ? "shown with " : "hidden with ") +
                                   juce::String(popUp->getNumPersons()) + " persons");
    // The mouse path clicks row 0 through the peer; the keyboard path moves down to that row and
    // confirms it with Return.
    if (pick == Pick::mouse)
    {
        auto* label = popUp->getListBox().getComponentForRowNumber(0);
        ASSERT_NE(label, nullptr);
        clickOn(*label);
    }
    else
    {
        press(juce::KeyPress(juce::KeyPress::downKey));
        press(juce::KeyPress(juce::KeyPress::returnKey));
    }
    // The pop-up hiding is the sign that the pick was taken; popUp is non-null here because the
    // assertion above passed.
    ASSERT_TRUE(waitUntil([&] { return !popUp->isVisible(); }));
}

void Desk::addressTo(const juce::String& reference, const juce::String& subject, const juce::String& person)
{
    click("av_Envelope");
    // The reference and subject fields are looked up only once the Envelope tab is current;
    // setText with true sends the change message as typing would.
    ASSERT_TRUE(waitUntil([&] { return currentTab() == 0; }));
    dynamic_cast<juce::TextEditor*>(find("referenceText"))->setText(reference, true);
    dynamic_cast<juce::TextEditor*>(find("subjectText"))->setText(subject, true);
    pickPerson(0, person, Pick::keyboard);
}

void Desk::press(const juce::KeyPress& key)
{
    // The key goes through the focused component's peer as a real key press does, so focus must be
    // set and the component must be on a window.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE(focused, nullptr);
    ASSERT_NE(focused->getPeer(), nullptr);
    focused->getPeer()->handleKeyPress(key);
}

void Desk::clickOn(juce::Component& target)
{
    guitest::clickThroughPeer(target);
}

// Each call queues an entry and (re)starts the 20 ms timer; entries are answered in the order they
// were queued.
void DialogAnswerer::answer(const juce::String& title, const juce::String& button)
{
    answers.emplace_back(title, button);
    startTimer(20);
}

void DialogAnswerer::choose(const juce::File& file)
{
    answers.emplace_back(file.getFullPathName(), juce::String());
    startTimer(20);
}

// An entry with an empty caption belongs to a file chooser. An entry is removed only once
// answered; until then the same entry is tried again on every tick, and the timer stops when the
// queue is empty.
void DialogAnswerer::timerCallback()
{
    if (answers.empty())
    {
        stopTimer();
        return;
    }
    if (answers.front().second.isEmpty() ? answerChooser() : answerAlert())
        answers.erase(answers.begin());
}

bool DialogAnswerer::answerAlert()
{
    // Only the currently modal alert is considered, and only if its name equals the queued title;
    // the title is recorded before the click that closes the alert.
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    if (alert == nullptr || alert->getName() != answers.front().first)
        return false;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child);
            button != nullptr && button->getButtonText() == answers.front().second)
        {
            answered.add(alert->getName());
            button->triggerClick();
            return true;
        }
    return false;
}

bool DialogAnswerer::answerChooser()
{
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
    if (dialog == nullptr)
        return false;
    auto* browser = findChildOfType<juce::FileBrowserComponent>(*dialog);
    if (browser == nullptr)
        return false;
    // The file name is typed into the browser, then the dialog's button captioned with the
    // browser's action verb is clicked to confirm it.
    browser->setFileName(answers.front().first);
    for (auto* button : childrenOfType<juce::TextButton>(*dialog))
        if (button->getButtonText() == browser->getActionVerb())
        {
            answered.add(dialog->getName());
            button->triggerClick();
            return true;
        }
    return false;
}

juce::String Desk::textsOf(juce::Component& component)
{
    juce::StringArray texts;
    collectTexts(component, texts);
    return texts.joinIntoString("\n");
}

juce::String Desk::describe() const
{
    juce::StringArray lines;
    // The main window is skipped here; only visible buttons whose names start with "av_" are
    // listed. The result reads like "root:av_Name enabled; tab 1 'caption' enabled current;
    // DocState 2", joined by "; ".
    for (auto* root : roots())
        if (root != nullptr && root != mainWindow.get())
            for (auto* button : childrenOfType<juce::Button>(*root))
                if (button->getName().startsWith("av_") && button->isVisible())
                    lines.add(root->getName() + ":" + button->getName() +
                              (button->isEnabled() ? " enabled" : " disabled"));
    auto& bar = tabs().getTabs().getTabbedButtonBar();
    for (int tab = 0; tab < bar.getNumTabs(); ++tab)
        lines.add("tab " + juce::String(tab) + " '" + bar.getTabButton(tab)->getButtonText() + "'" +
                  (bar.getTabButton(tab)->isEnabled() ? " enabled" : " disabled") +
                  (tab == currentTab() ? " current" : ""));
    if (auto* picture = dynamic_cast<juce::MultiImageButton*>(findIn(envelope(), "DocState")))
        lines.add("DocState " + juce::String(picture->getImageIndex()));
    return lines.joinIntoString("; ");
}

juce::StringArray Desk::tabCaptions() const
{
    return tabs().getTabs().getTabNames();
}

int Desk::currentTab() const
{
    return tabs().getTabs().getCurrentTabIndex();
}

EnvelopeView& Desk::envelope() const
{
    return *appController->views.envelopeView;
}

KvDocView& Desk::document() const
{
    return *appController->views.docView;
}

SignatureView& Desk::signatures() const
{
    return *appController->views.signatureView;
}

JournalView& Desk::journal() const
{
    return *appController->views.journalView;
}

TabsView& Desk::tabs() const
{
    return *appController->views.tabsView;
}

void Desk::closeAlerts()
{
    auto& desktop = juce::Desktop::getInstance();
    // The loop walks from the last desktop component down to the first, so a window that leaves
    // the desktop on exitModalState does not shift the indices still to be visited.
    for (int index = desktop.getNumComponents(); --index >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(index)))
            alert->exitModalState(0);
    EXPECT_TRUE(guitest::deliverPostedMessages());
}
} // namespace journeys
