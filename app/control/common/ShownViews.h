#pragma once

#include "app/control/common/SignatureStatusLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EnvelopeView;
class IncomingDocumentEntry;
class JournalView;
class KvDocView;
class SignatureListEntry;
class SignatureView;
class TabsView;

/**
    The window and the views the controller shows its work in, and what they show that the controller keeps: the
    Signatures tab's rows and status line. Each view registers itself when made and is forgotten as it goes; the
    controller never makes or deletes one, and reaches them only through viewcalls. Message thread.
*/
struct ShownViews
{
    ShownViews();
    ~ShownViews();

    ShownViews(const ShownViews&) = delete;
    ShownViews& operator=(const ShownViews&) = delete;

    juce::Component::SafePointer<juce::DocumentWindow> mainWindow;
    juce::Component::SafePointer<EnvelopeView> envelopeView;
    juce::Component::SafePointer<TabsView> tabsView;
    juce::Component::SafePointer<SignatureView> signatureView;
    juce::Component::SafePointer<JournalView> journalView;
    juce::Component::SafePointer<KvDocView> docView;

    /** The rows the Signatures list shows. */
    juce::OwnedArray<SignatureListEntry> signatureList;
    /** What the Signatures tab's status line shows. */
    SignatureStatusLine signatureStatus;
    /** The rows the Incoming list shows, kept by the incoming documents; null until they are. */
    juce::OwnedArray<IncomingDocumentEntry>* incomingRows = nullptr;
    /** The Document tab's line tells an outcome until the holder acts. */
    bool documentLineTellsOutcome = false;
};
