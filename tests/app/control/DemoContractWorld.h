#pragma once

// The demo world's persons with one contract: Alice invites Dave, whose user
// id is not standalone, and Bob to sign it, and signs it herself.

#include "tools/portal/World.h"

#include <fstream>
#include <sstream>
#include <string>

namespace controllertest
{
inline const char* const contractText = "The terms of the contract with Dave.";

/** The demo world's persons, as its folder describes them, with no document. */
inline kvportal::WorldSpec demoSpec()
{
    const std::string folder = TARNIL_DEMO_WORLD_DIR;
    std::ifstream file(folder + "/world.json");
    std::stringstream text;
    text << file.rdbuf();
    return kvportal::WorldSpec::fromJson(text.str(), folder);
}

/** Alice's contract, which she signs, for Dave and Bob to sign. */
inline kvportal::SeedDocument demoContract()
{
    kvportal::SeedDocument contract;
    contract.subject = "Works contract 2027";
    contract.reference = "AD-2027-005";
    contract.from = "alice";
    contract.to = { { "dave", 5, "Contractor" }, { "bob", 5, "Contractor" } };
    contract.content = contractText;
    contract.senderSigns = true;
    return contract;
}

inline const kvportal::World& demoWorld()
{
    static const kvportal::World world = []
    {
        auto spec = demoSpec();
        spec.documents = { demoContract() };
        return kvportal::World::generate(spec);
    }();
    return world;
}
} // namespace controllertest
