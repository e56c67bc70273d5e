#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kvinterfaces
{
class DocumentCopy;
class IDocumentParser;
} // namespace kvinterfaces

/**
    The words for what became of a sealed document whose sending was stopped,
    in the holder's language: the status line's words after the time stamp,
    and the Envelope's line while a sending waits on the portal. Each names
    the document as every other line does (nameOf): what became of it and
    what to do come first, the detail after.
*/
namespace sendoutcome
{
/**
    The sealed document's name for the holder: its reference and subject as its sealed text (the holder's own
    file) holds them; its file's name when the text names neither or does not parse.
*/
juce::String nameOf(kvinterfaces::IDocumentParser& parser, const std::string& sealedText, const juce::String& path);
/** As above, from the copy already read of the sealed text (none: the file's name); parses nothing. */
juce::String nameOf(const kvinterfaces::DocumentCopy* copy, const juce::String& path);
/** The whole document had left when the sending stopped: the portal is asked what became of it. */
juce::String askedLine(const juce::String& name);
/** The portal gave its registration, and the file holds it. */
juce::String registeredLine(const juce::String& name);
/** The portal could not be asked, or did not tell. */
juce::String unknownLine(const juce::String& name);
/** As unknownLine, when the next re-send waits for a refresh. */
juce::String askedAtRefreshLine(const juce::String& name);
/** As unknownLine, when its re-sends are spent: it is asked no more, and how to send it. */
juce::String noLongerAskedLine(const juce::String& name);
/** The portal refused the document: nothing was registered. */
juce::String refusedLine(const juce::String& name);
/** The document never left whole: nothing was sent, and how to send it. */
juce::String notSentLine(const juce::String& name);
/** What follows the path on the Envelope's line while the document is being sent. */
juce::String beingSentMark();
} // namespace sendoutcome
