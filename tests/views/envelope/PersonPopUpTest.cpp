// The person pop-up of the participant fields, against the portal emulator's
// directory through a real comms manager and directory service.

#include "model/base/Banner.h"
#include "tests/gui/RealInput.h"
#include "tests/gui/SettledSize.h"
#include "tests/views/envelope/EnvelopeTestSupport.h"
#include "views/buttons/MultiImageButton.h"
#include "views/envelope/ParticipantRow.h"
#include "views/envelope/PersonListBoxModel.h"
#include "views/envelope/PersonSelectionPopUp.h"

#include <gtest/gtest.h>

using envelopetest::MessageRecorder;

namespace
{

const juce::String popUpAliceBanner = "FEA0:0000:0000:00FA:0200:0000:0100:0000";
const juce::String zeroBanner = "0000:0000:0000:0000:0000:0000:0000:0000";

juce::MouseEvent mouseEventOn(juce::Component& component, juce::Point<float> position)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, juce::Time::getCurrentTime(), position,
                            juce::Time::getCurrentTime(), 1, false);
}

// Whether at least that much of the bounds, each way, lies within the window.
::testing::AssertionResult showsAtLeast(const juce::Component& window, juce::Rectangle<int> screenBounds, int amount)
{
    const auto shown = window.getScreenBounds().getIntersection(screenBounds);
    if (shown.getWidth() >= amount && shown.getHeight() >= amount)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << screenBounds.toString() << " shows only " << shown.toString() << " in "
                                         << window.getScreenBounds().toString();
}

/**
    Sees each showing of the view's pop-up as it happens, and from that moment holds the pop-up's 3-second hide:
    what a test then does with the shown list does not race the hide, however slowly the machine gets to it. Only
    a keystroke starts the 3 seconds again.
*/
class PersonPopUpShowings : public juce::ComponentListener
{
public:
    PersonPopUpShowings(juce::Component& popUpParent, EnvelopeView& envelopeView)
        : parent(&popUpParent), view(envelopeView)
    {
        parent->addComponentListener(this);
    }

    ~PersonPopUpShowings() override
    {
        if (parent != nullptr)
            parent->removeComponentListener(this);
        if (watched != nullptr)
            watched->removeComponentListener(this);
    }

    // The pop-up is made on the first keystroke and added to the window just before it shows.
    void componentChildrenChanged(juce::Component&) override
    {
        auto* popUp = view.getPersonPopUp();
        if (popUp != nullptr && popUp != watched.getComponent())
        {
            popUp->addComponentListener(this);
            watched = popUp;
        }
    }

    void componentVisibilityChanged(juce::Component& component) override
    {
        auto* popUp = view.getPersonPopUp();
        if (&component != popUp || !popUp->isVisible())
            return;
        ++shown;
        hideTimerAtShowing = popUp->isTimerRunning() ? popUp->getTimerInterval() : 0;
        popUp->stopTimer();
    }

    int shown = 0;
    /** The hide timer's interval as the pop-up last showed; 0 when it was not running. */
    int hideTimerAtShowing = 0;

private:
    juce::Component::SafePointer<juce::Component> parent;
    EnvelopeView& view;
    juce::Component::SafePointer<juce::Component> watched;
};

class PersonPopUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<EnvelopeView>(nullptr, portal.comms);
        view->addActionListener(&recorder);
        view->addChangeListener(&recorder);
        window = std::make_unique<envelopetest::ViewWindow>(*view, 700, 600);
        showings = std::make_unique<PersonPopUpShowings>(*window->window.getContentComponent(), *view);
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    void TearDown() override
    {
        showings.reset();
        window.reset();
        view.reset();
        EXPECT_TRUE(guitest::deliverPostedMessages());
    }

    juce::TextEditor& field(int row) { return view->getParticipantRow(row)->nameField; }

    /** Types the text and waits until the pop-up showed, seen as it showed: a later look could miss it. */
    PersonSelectionPopUp& typeInto(int row, const juce::String& text)
    {
        // Shown still, it would not show again, and its hide would not be held.
        if (auto* popUp = view->getPersonPopUp())
            popUp->setVisible(false);
        const int before = showings->shown;
        field(row).setText(text, true);
        EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return showings->shown > before; }, 60000));
        return *view->getPersonPopUp();
    }

    juce::Label* rowLabel(PersonSelectionPopUp& popUp, int row)
    {
        return dynamic_cast<juce::Label*>(popUp.getListBox().getComponentForRowNumber(row));
    }

    void clickRow(PersonSelectionPopUp& popUp, int row)
    {
        auto* label = rowLabel(popUp, row);
        ASSERT_NE(label, nullptr);
        popUp.getModel().getRowMouseListener().mouseDown(mouseEventOn(*label, { 5.0f, 5.0f }));
    }

    /** Drags the pop-up by the distance, from a point near its top left corner. */
    static void drag(PersonSelectionPopUp& popUp, juce::Point<int> distance)
    {
        const auto grip = popUp.getScreenBounds().getPosition() + juce::Point<int>(10, 10);
        auto& desktop = juce::Desktop::getInstance();
        desktop.setMousePosition(grip);
        EXPECT_TRUE(guitest::deliverPostedMessages());
        popUp.mouseDown(mouseEventOn(popUp, { 10.0f, 10.0f }));
        desktop.setMousePosition(grip + distance);
        EXPECT_TRUE(guitest::deliverPostedMessages());
        popUp.mouseDrag(mouseEventOn(popUp, (juce::Point<int>(10, 10) + distance).toFloat()));
    }

    envelopetest::ProgramLook look;
    envelopetest::DirectoryPortal portal;
    MessageRecorder recorder;
    std::unique_ptr<EnvelopeView> view;
    std::unique_ptr<envelopetest::ViewWindow> window;
    std::unique_ptr<PersonPopUpShowings> showings;
};

TEST_F(PersonPopUpTest, TypingListsMatchingPersonsUnderAFieldInTheUpperHalf)
{
    auto& popUp = typeInto(0, "dur");
    EXPECT_EQ(view->getEditedRow(), 0);
    EXPECT_EQ(popUp.getNumPersons(), 1);
    EXPECT_EQ(popUp.getSelectedRow(), -1);
    // Inside the window, over its content: a window of its own would be given the keyboard focus by a window manager.
    EXPECT_FALSE(popUp.isOnDesktop());
    EXPECT_EQ(popUp.getParentComponent(), window->window.getContentComponent());
    EXPECT_TRUE(popUp.isAlwaysOnTop());
    EXPECT_EQ(popUp.getListBox().getName(), "PersonDirectory");
    auto* label = rowLabel(popUp, 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Mrs Alice Durand");
    EXPECT_EQ(label->getName(), popUpAliceBanner);
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId), juce::Colours::white)
        << "the list background of the program's look";

    // under the field (its bottom lies in the upper half of the view), 10 pixels in
    const auto fieldOnScreen = field(0).getScreenBounds();
    EXPECT_EQ(popUp.getScreenBounds(), juce::Rectangle<int>(fieldOnScreen.getX() + 10, fieldOnScreen.getBottom(),
                                                            fieldOnScreen.getWidth() - 10, 200));
    EXPECT_EQ(popUp.getListBox().getBounds(), juce::Rectangle<int>(5, 2, popUp.getWidth() - 7, 196));

    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(guitest::saveSnapshot(popUp, "envelope_person_popup").existsAsFile());
    EXPECT_TRUE(guitest::saveSnapshot(window->window, "envelope_view_typing").existsAsFile());
    EXPECT_EQ(recorder.changes, 0) << "typing a name reports no change";
}

TEST_F(PersonPopUpTest, EveryDirectoryPersonCarriesTheBannerTheDirectoryGave)
{
    auto& popUp = typeInto(0, "fea0");
    ASSERT_EQ(popUp.getNumPersons(), 4);
    juce::StringArray banners;
    for (int row = 0; row < popUp.getNumPersons(); ++row)
        banners.add(rowLabel(popUp, row)->getName());
    banners.sort(false);
    EXPECT_EQ(banners, juce::StringArray(
                           { "FEA0:0000:0000:00FA:0200:0000:0100:0000", "FEA0:0000:0000:00FA:0200:0000:0200:0000",
                             "FEA0:0000:0000:00FA:0200:0000:0300:0000", "FEA0:0000:0000:00FA:0200:0000:0900:0000" }));
}

TEST_F(PersonPopUpTest, PickingAPersonResolvesTheRowAndAppendsARowOnlyAfterTheLast)
{
    clickRow(typeInto(0, "dur"), 0);
    auto* row = view->getParticipantRow(0);
    EXPECT_FALSE(view->getPersonPopUp()->isVisible());
    ASSERT_NE(row->person, nullptr);
    EXPECT_EQ(row->person->getDisplayName(), u"Mrs Alice Durand");
    EXPECT_EQ(row->nameField.getText(), "Mrs Alice Durand");
    EXPECT_EQ(row->bannerText, u"FEA0:0000:0000:00FA:0200:0000:0100:0000");
    EXPECT_EQ(row->distributionButton->getImageIndex(), 0);
    EXPECT_EQ(view->getNumParticipantRows(), 2);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes == 1; }, 60000));

    clickRow(typeInto(1, "martin"), 0);
    EXPECT_EQ(view->getNumParticipantRows(), 3);
    clickRow(typeInto(0, "petit"), 0);
    EXPECT_EQ(view->getNumParticipantRows(), 3) << "an earlier row appends nothing";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes == 3; }, 60000));

    const auto participants = view->getParticipants(true);
    ASSERT_EQ(participants.size(), 2u);
    EXPECT_EQ(participants[0].getBannerText(), u"FEA0:0000:0000:00FA:0200:0000:0300:0000");
    EXPECT_EQ(participants[0].getPerson()->getDisplayName(), u"Ms Carol Petit");
    EXPECT_EQ(participants[0].getInvolvement(), 5);
    EXPECT_EQ(participants[1].getBannerText(), u"FEA0:0000:0000:00FA:0200:0000:0200:0000");
}

TEST_F(PersonPopUpTest, NoMatchShowsOneRowWhosePickEmptiesTheRow)
{
    auto& popUp = typeInto(0, "nobody-here");
    EXPECT_EQ(popUp.getNumPersons(), 0);
    EXPECT_EQ(popUp.getListBox().getModel()->getNumRows(), 1);
    auto* label = rowLabel(popUp, 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "... no matching Person found ...");
    EXPECT_EQ(label->getName(), zeroBanner);

    auto* row = view->getParticipantRow(0);
    row->distributionButton->setImageIndex(0);
    clickRow(popUp, 0);
    EXPECT_TRUE(row->nameField.isEmpty());
    EXPECT_EQ(row->person, nullptr);
    EXPECT_EQ(row->distributionButton->getImageIndex(), 2);
    EXPECT_EQ(view->getNumParticipantRows(), 1);
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.changes, 0);
}

// With the portal down the look-up cannot read the directory: the pop-up beside the field says so, not that nobody
// matches.
TEST_F(PersonPopUpTest, ALookUpThatCouldNotReadTheDirectorySaysSo)
{
    portal.portal->stop();
    auto& popUp = typeInto(0, "dur");
    EXPECT_EQ(popUp.getNumPersons(), 0);
    auto* label = rowLabel(popUp, 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(),
              "... the portal's directory could not be read: check the connection, then type again ...");
    EXPECT_TRUE(label->isShowing());
}

TEST_F(PersonPopUpTest, ArrowKeysSelectAndReturnTakesTheSelection)
{
    auto& popUp = typeInto(0, "m");
    const int count = popUp.getNumPersons();
    ASSERT_GE(count, 3);
    const juce::KeyPress down(juce::KeyPress::downKey), up(juce::KeyPress::upKey);

    EXPECT_TRUE(view->keyPressed(up, &field(0)));
    EXPECT_EQ(popUp.getSelectedRow(), count - 1) << "up without a selection takes the last row";
    EXPECT_TRUE(view->keyPressed(down, &field(0)));
    EXPECT_EQ(popUp.getSelectedRow(), count - 1) << "down stops at the last row";
    EXPECT_FALSE(popUp.getListBox().getWantsKeyboardFocus()) << "the keys steer the list from the field";
    for (int expected : { count - 2, count - 3 })
    {
        view->keyPressed(up, &field(0));
        EXPECT_EQ(popUp.getSelectedRow(), expected);
    }
    view->keyPressed(down, &field(0));
    EXPECT_EQ(popUp.getSelectedRow(), count - 2);
    EXPECT_TRUE(popUp.getListBox().isRowSelected(count - 2));
    EXPECT_FALSE(view->keyPressed(juce::KeyPress('a'), &field(0))) << "other keys are the field's";

    const auto expectedName = rowLabel(popUp, count - 2)->getText();
    view->textEditorReturnKeyPressed(field(0));
    EXPECT_EQ(field(0).getText(), expectedName);
    ASSERT_NE(view->getParticipantRow(0)->person, nullptr);
    EXPECT_EQ(view->getNumParticipantRows(), 2);
    EXPECT_FALSE(popUp.isVisible());
    EXPECT_EQ(popUp.getSelectedRow(), -1) << "hiding clears the selection";
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes == 1; }, 60000));
}

TEST_F(PersonPopUpTest, MouseOverARowClearsTheKeyboardSelection)
{
    auto& popUp = typeInto(0, "m");
    view->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &field(0));
    ASSERT_EQ(popUp.getSelectedRow(), 0);
    auto* label = rowLabel(popUp, 1);
    popUp.getModel().getRowMouseListener().mouseEnter(mouseEventOn(*label, { 3.0f, 3.0f }));
    EXPECT_EQ(popUp.getSelectedRow(), -1);
    EXPECT_EQ(popUp.getListBox().getNumSelectedRows(), 0);
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId), juce::Colour(0xffd3d3d3));
    popUp.getModel().getRowMouseListener().mouseExit(mouseEventOn(*label, { 3.0f, 3.0f }));
    EXPECT_EQ(label->findColour(juce::Label::backgroundColourId),
              PersonSelectionPopUp::PersonListBoxModel::defaultListBackground());

    // Return now takes nobody from the list; the typed text names no banner, so the row is cleared.
    view->textEditorReturnKeyPressed(field(0));
    auto* row = view->getParticipantRow(0);
    EXPECT_EQ(row->person, nullptr);
    EXPECT_EQ(row->distributionButton->getImageIndex(), 2);
    EXPECT_EQ(view->getNumParticipantRows(), 1);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return recorder.changes == 1; }, 60000));
}

TEST_F(PersonPopUpTest, EscapeHidesThenReopensWithTheLastFilter)
{
    typeInto(0, "bob");
    view->textEditorEscapeKeyPressed(field(0));
    auto* popUp = view->getPersonPopUp();
    EXPECT_FALSE(popUp->isVisible());
    EXPECT_EQ(field(0).getText(), "bob");

    // Another search elsewhere changes the list meanwhile; Escape brings back the "bob" one.
    popUp->setFilter("fea0");
    EXPECT_EQ(popUp->getNumPersons(), 4);
    view->textEditorEscapeKeyPressed(field(0));
    EXPECT_EQ(view->getEditedRow(), 0);
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp->isVisible(); }, 60000));
    EXPECT_EQ(popUp->getNumPersons(), 1);
    EXPECT_EQ(rowLabel(*popUp, 0)->getText(), "Mr Bob Martin");
    EXPECT_EQ(field(0).getText(), "bob");
}

TEST_F(PersonPopUpTest, HidesThreeSecondsAfterTheLastKeystroke)
{
    // The 3 seconds run as it shows; held from then, only a keystroke starts them again.
    auto& popUp = typeInto(0, "carol");
    EXPECT_EQ(showings->hideTimerAtShowing, 3000) << "the 3 seconds run as it shows";
    ASSERT_FALSE(popUp.isTimerRunning());
    field(0).setText("carol p", true);
    // The keystroke started them again, and the pop-up's own timer hides it.
    EXPECT_TRUE(guitest::pumpMessagesUntil([&] { return !popUp.isVisible(); }, 60000));
    EXPECT_FALSE(popUp.isTimerRunning());

    // With a selection, the timer's tick leaves it shown.
    typeInto(0, "m");
    EXPECT_EQ(showings->hideTimerAtShowing, 3000);
    view->keyPressed(juce::KeyPress(juce::KeyPress::downKey), &field(0));
    popUp.timerCallback();
    EXPECT_TRUE(popUp.isVisible());
}

TEST_F(PersonPopUpTest, ADraggedPopUpReopensWhereItWasLeft)
{
    auto& popUp = typeInto(0, "dur");
    const auto before = popUp.getScreenBounds();
    drag(popUp, { 50, 40 });
    const auto dragged = popUp.getScreenBounds();
    EXPECT_EQ(dragged.getPosition(), before.getPosition() + juce::Point<int>(50, 40));
    EXPECT_EQ(view->getRememberedPopUpBounds(), dragged);

    view->textEditorEscapeKeyPressed(field(0));
    ASSERT_FALSE(popUp.isVisible());
    view->addEmptyParticipantRow();
    typeInto(1, "bob");
    EXPECT_EQ(popUp.getScreenBounds(), dragged);
}

TEST_F(PersonPopUpTest, ADraggedPopUpStaysInTheWindowAfterTheWindowMoves)
{
    auto& popUp = typeInto(0, "dur");
    drag(popUp, { 30, 20 });
    const auto placeInView = view->getLocalArea(nullptr, popUp.getScreenBounds());
    view->textEditorEscapeKeyPressed(field(0));
    ASSERT_FALSE(popUp.isVisible());

    // The window moved by the window manager, far right and down, then back left.
    auto* peer = window->window.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto windowId = juce::String((juce::uint64)(juce::pointer_sized_uint)peer->getNativeHandle());
    const struct
    {
        juce::Point<int> to;
        const char* typed;
    } moves[] = { { { 520, 380 }, "bob" }, { { 10, 30 }, "carol" } };
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.to.toString());
        const auto viewBefore = view->getScreenPosition();
        ASSERT_TRUE(
            guitest::xdotool({ "windowmove", "--sync", windowId, juce::String(move.to.x), juce::String(move.to.y) }));
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getScreenPosition() != viewBefore; }, 60000));

        typeInto(0, move.typed);
        const auto shown = popUp.getScreenBounds();
        EXPECT_EQ(view->getLocalArea(nullptr, shown), placeInView);
        EXPECT_EQ(view->getRememberedPopUpBounds(), shown);
        EXPECT_TRUE(showsAtLeast(window->window, shown, 20));
        view->textEditorEscapeKeyPressed(field(0));
    }

    // A window made smaller than the place still shows the pop-up as a drag would leave it.
    ASSERT_TRUE(guitest::resizeSettled(window->window, placeInView.getX() + 10, placeInView.getY() + 10));
    typeInto(0, "dur");
    EXPECT_TRUE(showsAtLeast(window->window, popUp.getScreenBounds(), 20));
}

TEST_F(PersonPopUpTest, AFieldInTheLowerHalfOpensThePopUpAboveIt)
{
    for (int i = 0; i < 6; ++i)
        view->addEmptyParticipantRow();
    auto& popUp = typeInto(6, "dur");
    const auto fieldOnScreen = field(6).getScreenBounds();
    ASSERT_GT(field(6).getBottom(), view->getHeight() / 2);
    EXPECT_EQ(popUp.getScreenBounds(), juce::Rectangle<int>(fieldOnScreen.getX(), fieldOnScreen.getY() - 200,
                                                            fieldOnScreen.getWidth() - 10, 200));
    EXPECT_EQ(view->getEditedRow(), 6);
}

TEST_F(PersonPopUpTest, AReadOnlyEnvelopeTakesNoPerson)
{
    auto& popUp = typeInto(0, "dur");
    view->setReadOnly(true);
    clickRow(popUp, 0);
    EXPECT_EQ(view->getParticipantRow(0)->person, nullptr);
    EXPECT_EQ(view->getNumParticipantRows(), 1);
    view->textEditorReturnKeyPressed(field(0));
    EXPECT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(recorder.changes, 0);
}

TEST(PersonBanner, RebuiltFromTheDirectoryParts)
{
    // banner bytes 13-15 in the three forms the directory splits them into
    const char* banners[] = {
        "FEA0:0000:0000:00FA:0200:0000:0100:0000", "0001:0002:0000:0000:0001:0000:00AB:CDEF",
        "0001:0002:0000:0000:0001:0000:003A:BCDE", "0001:0002:0000:0000:0001:0000:00FF:FFFF",
        "0001:0002:0000:0000:0001:0000:00F0:0012", "0001:0002:0000:0000:0001:0000:0010:0034",
    };
    for (auto* text : banners)
    {
        SCOPED_TRACE(text);
        kvutils::Banner banner;
        ASSERT_EQ(kvutils::parseBannerText(banner.data(), text), 16);
        const auto* bytes = banner.data();
        kvinterfaces::Person person(u"X", u"x");
        person.setCommunity(std::make_shared<kvinterfaces::Community>(banner.getCC(), banner.getPX()));
        person.setUserId(banner.getUserId());
        person.setTailHigh(uint8_t(bytes[13] >> 4));
        const int v = (bytes[13] & 0x0f) * 256 + bytes[14];
        const bool inRange = v >= 256 && v <= 3839;
        person.setTailMiddle(v < 256 ? 0 : (v > 3839 ? 15 : v));
        person.setTailLow(inRange ? bytes[15] : bytes[14] * 256 + bytes[15]);
        EXPECT_EQ(PersonSelectionPopUp::PersonListBoxModel::bannerTextOf(person), juce::String(text));
    }
}

// The same pop-up driven by the X server's pointer and keys, as a user drives it, under the window manager of
// the test display (and, in the "bare." run, under none): the keyboard stays in the field being typed into.
class PersonPopUpRealInputTest : public PersonPopUpTest
{
protected:
    void SetUp() override
    {
        PersonPopUpTest::SetUp();
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return windowHasFocus(); }, 60000))
            << "the test window never became the active window";
    }

    bool windowHasFocus() const
    {
        auto* peer = window->window.getPeer();
        return peer != nullptr && peer->isFocused();
    }

    /** Waits until the field holds the keyboard and the window the X focus. */
    bool fieldKeepsTheKeyboard(int row)
    {
        return guitest::pumpMessagesUntil([&] { return field(row).hasKeyboardFocus(false) && windowHasFocus(); },
                                          60000);
    }

    /**
        Types into the field that holds the keyboard and waits for the pop-up to list the text's persons. From then
        its hide is held, as at its showing: each key typed started its 3 seconds again, which the test's next keys
        would race, however slowly the machine starts the tool that sends them.
    */
    PersonSelectionPopUp& typeWithKeys(int row, const juce::String& text, int personsExpected)
    {
        EXPECT_TRUE(guitest::typeText(text));
        EXPECT_TRUE(guitest::pumpMessagesUntil(
            [&]
            {
                auto* popUp = view->getPersonPopUp();
                return field(row).getText() == text && popUp != nullptr && popUp->isVisible() &&
                       popUp->getNumPersons() == personsExpected;
            },
            60000))
            << "row " << row << " shows \"" << field(row).getText() << "\"";
        auto& popUp = *view->getPersonPopUp();
        popUp.stopTimer();
        return popUp;
    }
};

TEST_F(PersonPopUpRealInputTest, EveryLookUpKeepsTheFieldsKeyboardAndDownReturnPicks)
{
    ASSERT_TRUE(guitest::clickOn(field(0)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(0));

    typeWithKeys(0, "dur", 1);
    ASSERT_TRUE(fieldKeepsTheKeyboard(0)) << "the first look-up took the keyboard";
    ASSERT_TRUE(guitest::pressKeys({ "Down", "Return" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getParticipantRow(0)->person != nullptr; }, 60000));
    EXPECT_EQ(field(0).getText(), "Mrs Alice Durand");
    ASSERT_EQ(view->getNumParticipantRows(), 2);
    ASSERT_TRUE(fieldKeepsTheKeyboard(1)) << "a pick with Return gives the keyboard to the next row";

    // A click in a field gives that field the keyboard.
    ASSERT_TRUE(guitest::clickOn(field(0)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(0));
    ASSERT_TRUE(guitest::clickOn(field(1)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(1))
        << "the click left the keyboard in row " << (field(0).hasKeyboardFocus(false) ? 0 : -1);

    // The second look-up: the pop-up shows again, every key reaches the field. Down at once, as a user goes on
    // typing: with a selection the pop-up stays for the picture while its 3 seconds run out.
    auto& popUp = typeWithKeys(1, "bob", 1);
    ASSERT_TRUE(guitest::pressKeys({ "Down" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp.getSelectedRow() == 0; }, 60000));
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(popUp.isVisible());
    ASSERT_TRUE(fieldKeepsTheKeyboard(1)) << "the second look-up took the keyboard";
    EXPECT_TRUE(
        guitest::saveScreen(guitest::windowManagerRuns() ? "envelope_second_look_up" : "envelope_second_look_up_bare")
            .existsAsFile());
    ASSERT_TRUE(guitest::pressKeys({ "Return" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getParticipantRow(1)->person != nullptr; }, 60000));
    EXPECT_EQ(field(1).getText(), "Mr Bob Martin");
    EXPECT_FALSE(popUp.isVisible());
    ASSERT_EQ(view->getNumParticipantRows(), 3);

    // A third, picked with the pointer: the keyboard stays in the window, and the next click gives it to the field
    // clicked.
    ASSERT_TRUE(guitest::clickOn(field(2)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(2));
    typeWithKeys(2, "petit", 1);
    auto* label = rowLabel(popUp, 0);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(guitest::clickOn(*label));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getParticipantRow(2)->person != nullptr; }, 60000));
    EXPECT_EQ(field(2).getText(), "Ms Carol Petit");
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(windowHasFocus()) << "a click into the pop-up took the focus from the window";
    EXPECT_TRUE(fieldKeepsTheKeyboard(3)) << "a pick with the pointer gives the keyboard to the next row";

    ASSERT_TRUE(guitest::clickOn(field(3)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(3)) << "a click in a field gives that field the keyboard";
    typeWithKeys(3, "fea0", 4);
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_TRUE(field(3).hasKeyboardFocus(false));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(field(row).hasKeyboardFocus(false)) << "row " << row;
}

// Down then Return picks the person highlighted for the text typed, whatever the pace: here both keys come before
// the look-up of the last text has run, while the list still shows the earlier text's persons.
TEST_F(PersonPopUpRealInputTest, DownThenReturnPicksTheHighlightedPersonWhateverThePace)
{
    ASSERT_TRUE(guitest::clickOn(field(0)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(0));
    field(0).setText("m", true);
    ASSERT_TRUE(guitest::pumpMessagesUntil(
        [&]
        {
            auto* popUp = view->getPersonPopUp();
            return popUp != nullptr && popUp->isVisible() && popUp->getNumPersons() > 1;
        },
        60000));
    auto* first = rowLabel(*view->getPersonPopUp(), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getText(), "Ms Carol Petit") << "the earlier list must show someone else first";

    field(0).setText("petit", true);
    auto* peer = field(0).getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(guitest::deliverPostedMessages());
    EXPECT_EQ(field(0).getText(), "Ms Carol Petit");
    EXPECT_NE(view->getParticipantRow(0)->person, nullptr) << "nobody was picked";
}

TEST_F(PersonPopUpRealInputTest, AfterAPickWithReturnTheNextPersonIsTypedIntoTheNextRow)
{
    ASSERT_TRUE(guitest::clickOn(field(0)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(0));
    typeWithKeys(0, "martin", 1);
    ASSERT_TRUE(guitest::pressKeys({ "Down", "Return" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getParticipantRow(0)->person != nullptr; }, 60000));
    ASSERT_TRUE(fieldKeepsTheKeyboard(1));

    auto& popUp = typeWithKeys(1, "Pet", 1);
    EXPECT_EQ(field(0).getText(), "Mr Bob Martin");
    ASSERT_NE(view->getParticipantRow(0)->person, nullptr);
    EXPECT_EQ(view->getParticipantRow(0)->person->getDisplayName(), u"Mr Bob Martin");
    ASSERT_TRUE(guitest::pressKeys({ "Down", "Return" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return view->getParticipantRow(1)->person != nullptr; }, 60000));
    EXPECT_EQ(field(1).getText(), "Ms Carol Petit");
    EXPECT_FALSE(popUp.isVisible());
    ASSERT_EQ(view->getNumParticipantRows(), 3);
    EXPECT_TRUE(fieldKeepsTheKeyboard(2));
}

// Escape hides the shown pop-up and does nothing else, whether the keys are in the name field, with or without a
// row selected, or inside the pop-up; with the pop-up hidden, Escape in the field opens it again on the last text.
TEST_F(PersonPopUpRealInputTest, EscapeHidesTheShownPopUpWhereverTheKeysAre)
{
    ASSERT_TRUE(guitest::clickOn(field(0)));
    ASSERT_TRUE(fieldKeepsTheKeyboard(0));
    auto& popUp = typeWithKeys(0, "dur", 1);
    const auto escapeHides = [&](const char* where)
    {
        SCOPED_TRACE(where);
        ASSERT_TRUE(guitest::pressKeys({ "Escape" }));
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return !popUp.isVisible(); }, 60000))
            << "Escape left the pop-up up";
        ASSERT_TRUE(guitest::deliverPostedMessages());
        EXPECT_FALSE(popUp.isVisible());
        EXPECT_EQ(popUp.getSelectedRow(), -1);
        EXPECT_EQ(field(0).getText(), "dur");
        EXPECT_EQ(view->getParticipantRow(0)->person, nullptr);
        EXPECT_EQ(view->getNumParticipantRows(), 1);
        EXPECT_EQ(recorder.changes, 0);
        EXPECT_TRUE(fieldKeepsTheKeyboard(0));
    };
    const auto escapeReopens = [&]
    {
        ASSERT_TRUE(guitest::pressKeys({ "Escape" }));
        ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp.isVisible() && popUp.getNumPersons() == 1; }, 60000));
        EXPECT_EQ(view->getEditedRow(), 0);
    };
    escapeHides("the keys in the field");

    escapeReopens();
    ASSERT_TRUE(guitest::pressKeys({ "Down" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp.getSelectedRow() == 0; }, 60000));
    escapeHides("a row selected");

    // The keys inside the pop-up: its list takes them, as a list that wants them would at a click. A row is
    // selected first, so that the pop-up's 3 seconds cannot hide it meanwhile.
    escapeReopens();
    ASSERT_TRUE(guitest::pressKeys({ "Down" }));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp.getSelectedRow() == 0; }, 60000));
    popUp.getListBox().setWantsKeyboardFocus(true);
    popUp.getListBox().grabKeyboardFocus();
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return popUp.hasKeyboardFocus(true) && windowHasFocus(); }, 60000));
    ASSERT_TRUE(guitest::deliverPostedMessages());
    ASSERT_TRUE(popUp.isVisible()) << "the list taking the keys hid the pop-up";
    escapeHides("the keys in the pop-up's list");
}

TEST_F(PersonPopUpRealInputTest, TabFollowsTheFieldsInReadingOrderAndEachShowsItHasTheKeyboard)
{
    view->addEmptyParticipantRow();
    auto* reference = envelopetest::findChild<juce::TextEditor>(*view, "referenceText");
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(guitest::clickOn(*reference));
    ASSERT_TRUE(guitest::pumpMessagesUntil([&] { return reference->hasKeyboardFocus(false); }, 60000));

    // Row by row, left to right: the distribution button, the role button, the name; then round to the top, past
    // the read-only information line.
    const juce::StringArray expected { "subjectText", "BB0",  "FB0",  "PT0",  "BB1",       "FB1",
                                       "PT1",         "OPEN", "EXIT", "SEAL", "loadButton" };
    for (const auto& name : expected)
    {
        auto* before = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE(guitest::pressKeys({ "Tab" }));
        ASSERT_TRUE(guitest::pumpMessagesUntil(
            [&] { return juce::Component::getCurrentlyFocusedComponent() != before; }, 60000))
            << "Tab left the keyboard on " << (before == nullptr ? juce::String("nothing") : before->getName());
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->getName(), name);
        EXPECT_TRUE(focused->isShowing()) << name;
        // What holds the keyboard shows it: the outline of a field or of an image button.
        if (auto* button = dynamic_cast<juce::MultiImageButton*>(focused))
        {
            const auto picture = button->createComponentSnapshot(button->getLocalBounds());
            EXPECT_EQ(picture.getPixelAt(1, button->getHeight() / 2).withAlpha(1.0f),
                      button->findColour(juce::TextEditor::focusedOutlineColourId).withAlpha(1.0f))
                << name;
        }
    }
}
} // namespace
