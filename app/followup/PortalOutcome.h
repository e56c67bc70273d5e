#pragma once

#include "services/signer/SignatureChecker.h"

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

/** The name the portal registered the copy under: its submission, a dot, its copy's number. */
juce::String registeredName(const kvinterfaces::DocumentCopy& copy);

/** The cell a signing fills for the holder in that copy: the cell of the holder's first row; empty when none. */
std::u16string cellToSign(const kvinterfaces::DocumentCopy& copy, const std::u16string& holderBanner);

/**
    Whether the portal made the holder's signature in the stopped cell: only when portalCopy (the holder's
    document with the portal's rows merged; null when the portal gave none) holds the holder's signed row of that
    cell and the real check found it valid. verdicts are the check's on that very copy, null when it was refused
    or not checked. A row of another cell, or one the check finds not valid, is no signature made; one the check
    could not tell yet leaves the outcome unknown.
*/
Outcome ofSignature(const kvinterfaces::DocumentCopy* portalCopy, const kvservice::DocumentVerdicts* verdicts,
                    const std::u16string& holderBanner, const std::u16string& cell);

/** The status line's words after the time stamp, in the holder's language. */
juce::String statusLine(Request request, Outcome outcome, const juce::String& uid);

/** The status line's words when a look found the request not carried out yet, and it is asked again. */
juce::String notYetLine(Request request, const juce::String& uid);

/** The status line's words once an accepted document's copy is in the holder's folder, at path. */
juce::String fetchedLine(const juce::String& uid, const juce::String& path);

/** The same words for the Envelope that shows the copy: the file at path first, where a cut line keeps it. */
juce::String fetchedFileLine(const juce::String& path);

/** The tooltip of Cancel in a window that waits on the portal. */
juce::String cancelTooltip();
} // namespace portaloutcome
