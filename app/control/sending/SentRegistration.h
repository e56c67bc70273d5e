#pragma once

#include "app/control/gate/PortalCopyMerge.h"

#include <string>

namespace kvinterfaces
{
class DocumentCopy;
class IDocumentParser;
class IDocumentStore;
} // namespace kvinterfaces

/**
    What a sealed document's file keeps of the registration the portal returns for it. The portal answers a
    sealed document sent again (after a stop, at a re-send or a later load) with its registration and the registry
    journal as it stands now, which may tell of answers, signatures and a final state that the sealed text does not
    hold: written as it came, the file would claim them, and since a final file is followed no more, it would never
    gain what the portal's copy holds. Such a registration is written with the portal's copy merged into the sealed
    text through the gate, as a refresh merges it: the file then holds what its journal says.
*/
namespace sentregistration
{
/** Whether the registered copy tells of more than its registration: an addressee's answer, or a state past it. */
bool toldMoreThanRegistered(const kvinterfaces::DocumentCopy& registered);

/** What the file is to keep, and the services it is taken with. */
struct Portal
{
    const PortalCopyGate& gate;
    kvinterfaces::IDocumentParser& parser;
    /** The store whose trailer is the portal's copy of a registered document (the available one). */
    kvinterfaces::IDocumentStore& store;
};

/**
    The text the sealed document's file keeps: registered as it came when it tells of no more than its
    registration, else the sealed text with the portal's copy of the same registration merged in. Throws
    kvcomm::RequestFailure (a reply that cannot be taken: the body had left whole), with why in the holder's words,
    when that copy cannot be taken: nothing is written then, and sending the same sealed text again asks anew.
*/
std::string textToKeep(const std::string& sealed, const std::string& registered, const Portal& portal,
                       const portalcopymerge::MustStop& mustStop);
} // namespace sentregistration
