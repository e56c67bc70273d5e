#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kvinterfaces
{
class IDocumentStore;
class DocumentCopy;
} // namespace kvinterfaces

/**
    What became of a request the holder stopped waiting for: the portal may
    have received it and may carry it out all the same. Each is learnt from
    the portal's own reads (the stores' existence, the copy's trailer), and
    worded for the status line.
*/
namespace portaloutcome
{
enum class Request
{
    accept,
    refuse,
    signature
};

enum class Outcome
{
    carriedOut,
    notCarriedOut,
    /** The portal could not be asked, or its stores do not tell. */
    unknown
};

/**
    What the holder's answer to the incoming document uid became: accepted once the available store holds it,
    refused once the incoming store holds it no more while it answers; not carried out while the incoming
    store still offers it. Portal requests: any thread.
*/
Outcome ofAnswer(kvinterfaces::IDocumentStore& incoming, kvinterfaces::IDocumentStore& available,
                 const juce::String& uid, bool accept);

/** Whether the portal's copy (null when it could not be read) bears the signature of the holder's banner. */
Outcome ofSignature(const kvinterfaces::DocumentCopy* portalCopy, const std::u16string& holderBanner);

/** The status line's words after the time stamp, in the holder's language. */
juce::String statusLine(Request request, Outcome outcome, const juce::String& uid);

/** The status line's words when a look found the request not carried out yet, and it is asked again. */
juce::String notYetLine(Request request, const juce::String& uid);

/** The status line's words once an accepted document's copy is in the holder's folder, at path. */
juce::String fetchedLine(const juce::String& uid, const juce::String& path);

/** The tooltip of Cancel in a window that waits on the portal. */
juce::String cancelTooltip();
} // namespace portaloutcome
