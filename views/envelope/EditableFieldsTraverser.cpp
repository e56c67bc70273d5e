/*
 * Narrows the framework's default focus order to components that are not read-only text editors,
 * both for Tab and Shift-Tab steps and for the full component list.
 */
#include "views/envelope/EditableFieldsTraverser.h"

#include <algorithm>

namespace
{
bool isReadOnlyField(const juce::Component* component)
{
    // Only a TextEditor can count as read-only; any other component is kept.
    const auto* editor = dynamic_cast<const juce::TextEditor*>(component);
    return editor != nullptr && editor->isReadOnly();
}
} // namespace

juce::Component* EditableFieldsTraverser::getNextComponent(juce::Component* current)
{
    return skipReadOnly(current, true);
}

juce::Component* EditableFieldsTraverser::getPreviousComponent(juce::Component* current)
{
    return skipReadOnly(current, false);
}

std::vector<juce::Component*> EditableFieldsTraverser::getAllComponents(juce::Component* parentComponent)
{
    auto components = juce::KeyboardFocusTraverser::getAllComponents(parentComponent);
    components.erase(std::remove_if(components.begin(), components.end(), isReadOnlyField), components.end());
    return components;
}

juce::Component* EditableFieldsTraverser::skipReadOnly(juce::Component* current, bool forwards)
{
    juce::Component* candidate = current;
    do
    {
        candidate = forwards ? juce::KeyboardFocusTraverser::getNextComponent(candidate)
                             : juce::KeyboardFocusTraverser::getPreviousComponent(candidate);
    } while (candidate != nullptr && candidate != current && isReadOnlyField(candidate));
    // Coming back to current means no other editable component exists, which is reported as null.
    return candidate == current ? nullptr : candidate;
}
