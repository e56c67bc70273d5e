#include "views/look/ProgramDialogs.h"

#include "views/look/WrappedMessageText.h"

#include <cmath>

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

/** Owns the text of its message, which the framework's alert does not. */
class ProgramAlertWindow : public juce::AlertWindow
{
public:
    ProgramAlertWindow(const juce::String& title, juce::MessageBoxIconType icon, juce::Component* over)
        : juce::AlertWindow(title, juce::String(), icon, over)
    {
    }

    std::unique_ptr<WrappedMessageText> messageText;
};

juce::Component::SafePointer<juce::Component>& mainContent()
{
    static juce::Component::SafePointer<juce::Component> content;
    return content;
}
} // namespace

void setMainContent(juce::Component* content)
{
    mainContent() = content;
}

juce::Component* mainWindow()
{
    auto* content = mainContent().getComponent();
    if (content == nullptr || !content->isShowing())
        return nullptr;
    return content->getTopLevelComponent();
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
    const int width = indent + juce::jlimit(narrowestMessage, widestMessage, int(2.0f * std::sqrt(area)));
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

} // namespace programdialogs
