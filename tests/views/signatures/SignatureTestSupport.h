#pragma once

// What the Signatures tests share: a real controller to build the view on,
// a recorder of its action messages, list entries made from real document
// copies, and pixel probes of rendered components.

#include "app/control/AppController.h"
#include "services/parser/DocumentCopy.h"
#include "views/signatures/IncomingDocumentEntry.h"
#include "views/signatures/SignatureListEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace signaturetest
{
/** Collects the action messages a broadcaster posts (delivered on the message thread). */
class ActionRecorder : public juce::ActionListener
{
public:
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }
    juce::StringArray messages;
};

/** The controller the views register with; one per test. */
std::unique_ptr<AppController> makeController();

/** A sealed, registered document signed by bob, with dave and carol (also a signatory) as addressees. */
std::shared_ptr<kvinterfaces::DocumentCopy> signedCopy();

/** The signature entries of a copy, made as the controller makes them. */
std::vector<std::unique_ptr<SignatureListEntry>> signatureEntries(const kvinterfaces::DocumentCopy& copy);

/** The incoming entry of a copy listed under the UID, made as the controller makes it. */
std::unique_ptr<IncomingDocumentEntry> incomingEntry(const std::u16string& uid, const kvinterfaces::DocumentCopy& copy);

/** The component rendered on its own, with its children. */
juce::Image render(juce::Component& component);

/** A descendant of the component by name (depth-first), or null. */
juce::Component* findChild(juce::Component& parent, const juce::String& name);
juce::String editorText(juce::Component& parent, const juce::String& name);

juce::String toJuce(const std::u16string& text);
} // namespace signaturetest
