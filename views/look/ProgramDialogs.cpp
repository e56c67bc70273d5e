#include "views/look/ProgramDialogs.h"

#include "views/look/WrappedMessageText.h"

#include <cmath>
#include <optional>

namespace programdialogs
{
namespace
{
// An id, not a name: the alert writes a custom component's name above it.
const char* const messageTextId = "alertMessageText";
// The alert's icon fills its top-left corner: the text starts right of it.
constexpr int iconIndent = 50;
constexpr float messageFontHeight = 15.0f;
constexpr int narrowestMessage = 320;
constexpr int widestMessage = 560;
constexpr int tallestMessage = 420;

/**
    Owns the text of its message, which the framework's alert does not, and keeps its place over its owner until
    the holder touches it: while the window manager frames a new window the framework may read its place
    mid-way (the screen's corner) and a later layout then moves it there.
*/
class ProgramAlertWindow : public juce::AlertWindow
{
public:
    ProgramAlertWindow(const juce::String& title, juce::MessageBoxIconType icon, juce::Component* over)
        : juce::AlertWindow(title, juce::String(), icon, over)
    {
    }

    std::unique_ptr<WrappedMessageText> messageText;

private:
    void visibilityChanged() override
    {
        juce::AlertWindow::visibilityChanged();
        if (isVisible())
            placedCentre = getBounds().getCentre();
    }

    // Its layout grows it about its centre: only a centre gone elsewhere is a move.
    void moved() override
    {
        juce::AlertWindow::moved();
        if (!isVisible() || !placedCentre.has_value() || !keepingPlace || placesKept >= mostPlacesKept ||
            getBounds().getCentre().getDistanceFrom(*placedCentre) <= centreSlack)
            return;
        // Put back once the framework has handled the move; a window manager that insists wins after a few.
        ++placesKept;
        juce::Component::SafePointer<ProgramAlertWindow> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                if (self != nullptr && self->keepingPlace && self->isVisible())
                    self->setBounds(self->getBounds().withCentre(*self->placedCentre));
            });
    }

    void mouseDown(const juce::MouseEvent& event) override
    {
        // The holder may drag it: where it goes is theirs.
        keepingPlace = false;
        juce::AlertWindow::mouseDown(event);
    }

    static constexpr int mostPlacesKept = 3;
    static constexpr int centreSlack = 2;
    std::optional<juce::Point<int>> placedCentre;
    bool keepingPlace = true;
    int placesKept = 0;
};

/**
    Follows the main window and keeps where it last showed. While the window does not show (minimised, hidden,
    being mapped) its bounds follow whatever the window manager does with its frame, often far from where the
    holder saw it; a dialog then centres on this place instead.
*/
class MainWindowPlace : private juce::ComponentListener, private juce::FocusChangeListener
{
public:
    ~MainWindowPlace() override { stopFollowing(); }

    void follow(juce::Component* newContent)
    {
        stopFollowing();
        content = newContent;
        if (newContent == nullptr)
            return;
        newContent->addComponentListener(this);
        juce::Desktop::getInstance().addFocusChangeListener(this);
        listeningForFocus = true;
        followWindow();
    }

    juce::Component* getContent() const { return content.getComponent(); }

    /** The window's own component while it shows, else a stand-in (on no desktop) with its last shown bounds. */
    juce::Component* over()
    {
        auto* shown = content.getComponent();
        if (shown == nullptr)
            return nullptr;
        auto* top = shown->getTopLevelComponent();
        if (top->isShowing())
        {
            lastShown.setBounds(top->getScreenBounds());
            return top;
        }
        if (!lastShown.getBounds().isEmpty())
            return &lastShown;
        return top->isOnDesktop() ? top : nullptr;
    }

private:
    void followWindow()
    {
        auto* top = content != nullptr ? content->getTopLevelComponent() : nullptr;
        if (top == window.getComponent())
            return;
        if (auto* former = window.getComponent(); former != nullptr && former != content.getComponent())
            former->removeComponentListener(this);
        window = top;
        if (top != nullptr && top != content.getComponent())
            top->addComponentListener(this);
        rememberShownPlace();
    }

    void stopFollowing()
    {
        if (auto* former = window.getComponent(); former != nullptr && former != content.getComponent())
            former->removeComponentListener(this);
        if (auto* former = content.getComponent())
            former->removeComponentListener(this);
        if (listeningForFocus)
            juce::Desktop::getInstance().removeFocusChangeListener(this);
        listeningForFocus = false;
        window = nullptr;
        content = nullptr;
    }

    void rememberShownPlace()
    {
        if (auto* top = window.getComponent(); top != nullptr && top->isOnDesktop() && top->isShowing())
            lastShown.setBounds(top->getScreenBounds());
    }

    void componentParentHierarchyChanged(juce::Component&) override { followWindow(); }
    // Only the place of a window in use: a window going to its icon still counts as showing for a while, as the
    // window manager animates its frame on the way.
    void componentMovedOrResized(juce::Component&, bool, bool) override
    {
        if (auto* top = window.getComponent();
            top != nullptr && top->getPeer() != nullptr && top->getPeer()->isFocused())
            rememberShownPlace();
    }
    void componentVisibilityChanged(juce::Component&) override { rememberShownPlace(); }
    // The window manager may move a window it frames before the window has the keyboard: the place it is in once
    // taken into use is the one the holder sees.
    void globalFocusChanged(juce::Component* focused) override
    {
        if (auto* top = window.getComponent();
            top != nullptr && focused != nullptr && (focused == top || top->isParentOf(focused)))
            rememberShownPlace();
    }

    void componentBeingDeleted(juce::Component& component) override
    {
        component.removeComponentListener(this);
        if (&component == content.getComponent())
            stopFollowing();
    }

    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> window;
    bool listeningForFocus = false;
    // Never on a desktop: its bounds are screen coordinates, which is all a dialog centring on it reads.
    juce::Component lastShown;
};

MainWindowPlace& mainWindowPlace()
{
    static MainWindowPlace place;
    return place;
}
} // namespace

void setMainContent(juce::Component* content)
{
    mainWindowPlace().follow(content);
}

juce::Component* mainWindow()
{
    return mainWindowPlace().over();
}

namespace
{
void putMessage(ProgramAlertWindow& alert, const juce::String& message)
{
    alert.setDescription(alert.getName() + ". " + message);
    if (message.isEmpty())
        return;
    auto text = std::make_unique<WrappedMessageText>();
    text->setComponentID(messageTextId);
    text->setScrollbarsShown(true);
    text->setPopupMenuEnabled(true);
    text->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    text->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    text->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    text->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    if (alert.isColourSpecified(juce::AlertWindow::textColourId))
        text->setColour(juce::TextEditor::textColourId, alert.findColour(juce::AlertWindow::textColourId));
    const juce::Font font(messageFontHeight);
    text->setFont(font);
    // About twice as wide as tall for a long text; lines break at blanks and at the marks of addresses and paths.
    const auto area = font.getHeight() * font.getStringWidthFloat(message);
    const int indent = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconIndent;
    text->setIndents(indent, 0);
    // Lines the message breaks itself are kept whole where they fit: broken again, they read raggedly.
    const int width = juce::jmax(indent + juce::jlimit(narrowestMessage, widestMessage, int(2.0f * std::sqrt(area))),
                                 text->widthKeepingOwnLines(message, indent + widestMessage));
    text->setSize(width, tallestMessage);
    text->setMessage(message);
    const int height = juce::jmin(tallestMessage, text->getTextHeight() + 8);
    text->setSize(width, height);
    alert.addCustomComponent(text.get());
    alert.messageText = std::move(text);
}
} // namespace

WrappedMessageText* messageTextOf(juce::AlertWindow& alert)
{
    for (auto* child : alert.getChildren())
        if (auto* text = dynamic_cast<WrappedMessageText*>(child);
            text != nullptr && text->getComponentID() == messageTextId)
            return text;
    return nullptr;
}

std::unique_ptr<juce::AlertWindow> makeAlert(const juce::String& title, const juce::String& message,
                                             juce::MessageBoxIconType icon, juce::Component* over)
{
    auto alert = std::make_unique<ProgramAlertWindow>(title, icon, over != nullptr ? over : mainWindow());
    putMessage(*alert, message);
    return alert;
}

int ask(const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
        const std::vector<QuestionButton>& buttons)
{
    // Its message reads as every alert's: the framework's own layout balances its lines and breaks the message's.
    ProgramAlertWindow question(title, icon, mainWindow());
    putMessage(question, message);
    for (const auto& button : buttons)
        question.addButton(button.caption, button.result, button.key);
    return question.runModalLoop();
}

} // namespace programdialogs
