#pragma once

#include "services/comms/CommsManager.h"
#include "services/values/AddressedPerson.h"
#include "support/StoreCardHolder.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/World.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace storetests
{
/** The demo's persons (alice, bob, carol with cards; acme without), keys made once per process. */
const kvportal::World& smallWorld();

/** A person of the small world; fails the test for an unknown id. */
const kvportal::WorldPerson& worldPerson(const std::string& id);

/** The person as an addressee of the given involvement (a contractor's role is "Contractor"). */
kvinterfaces::AddressedPerson addressedPerson(const std::string& id, int involvement);

/** A document the portal registered, as the sender's transmission returned it. */
struct RegisteredDocument
{
    std::string text;
    std::string submissionUid;

    /** The registered name of a copy: the submission id, '.', the copy number in five digits. */
    std::u16string copyName(int copyNumber) const;
};

/**
    The emulator's strict mode: paths matched byte for byte as the program
    must send them, replies laid out and framed in every way the program
    must read (framing in turn unless one is named).
*/
kvportal::EmulatorOptions strictPortalOptions(kvportal::ReplyFraming framing = kvportal::ReplyFraming::rotate);

/**
    The portal emulator serving the small world on an ephemeral port of
    127.0.0.1 (strict unless other options are given), the comms manager
    aimed at it and a card holder, with which a test registers documents
    through the program's own signer and explorer services and then works
    on the stores as any holder.
*/
class StorePortal
{
public:
    explicit StorePortal(const kvportal::EmulatorOptions& options = strictPortalOptions());
    ~StorePortal();

    StorePortal(const StorePortal&) = delete;
    StorePortal& operator=(const StorePortal&) = delete;

    /** Puts the person's card in the reader: the services' current user is then that person. */
    void holdCardOf(const std::string& personId);

    /**
        Alice creates a text document, adds the addressees (person id and
        involvement, in envelope order), seals it with her card and
        transmits it. Alice's card stays in the reader; the request log is
        cleared afterwards.
    */
    RegisteredDocument registerDocument(const std::vector<std::pair<std::string, int>>& addressees);

    /** Alice's sealed, untransmitted document to the addressees. */
    std::string sealedDocument(const std::vector<std::pair<std::string, int>>& addressees,
                               std::string preSubmissionId = std::string());

    /** The logged requests of one route, in arrival order. */
    std::vector<kvportal::RequestRecord> requestsOf(kvportal::Route route) const;

    kvportal::PortalEmulator& emulator() { return portal; }
    std::shared_ptr<kvcomm::CommsManager> comms() const { return commsManager; }
    std::shared_ptr<kvservice::AuthenticationService> authentication() const { return holder.authentication(); }
    StoreCardHolder& cardHolder() { return holder; }

private:
    kvportal::PortalEmulator portal;
    std::shared_ptr<kvcomm::CommsManager> commsManager;
    StoreCardHolder holder;
};
} // namespace storetests
