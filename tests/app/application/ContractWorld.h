#pragma once

// A small world with one contract: Bob invites Alice to sign it, and signs it himself.

#include "tools/portal/World.h"

namespace applicationtest
{
inline kvportal::SeedDocument serviceContract()
{
    kvportal::SeedDocument contract;
    contract.subject = "Service contract 2027";
    contract.reference = "AD-2027-001";
    contract.from = "bob";
    contract.to = { { "alice", 5, "Contractor" } };
    contract.content = "The terms of the contract.";
    contract.senderSigns = true;
    return contract;
}

inline const kvportal::World& contractWorld()
{
    static const kvportal::World world = []
    {
        auto spec = kvportal::smallWorld();
        spec.documents = { serviceContract() };
        return kvportal::World::generate(spec);
    }();
    return world;
}
} // namespace applicationtest
