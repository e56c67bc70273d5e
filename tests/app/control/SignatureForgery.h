#pragma once

// What a forger makes of a signature: its items changed and signed again with a key of the forger's
// choice, or a key of its own that belongs to no card the portal knows, under a person's banner.

#include "model/items/BinaryItem.h"
#include "model/items/CompositeItem.h"
#include "security/crypto/RSAPub_Encryption.h"
#include "services/signer/SignatureValueCheck.h"
#include "services/signer/SignerDigests.h"
#include "tests/app/control/DemoContractWorld.h"
#include "tools/portal/RsaPrivateKeyCipher.h"
#include "tools/portal/World.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace controllertest
{
inline void replaceBinary(kvdoc::CompositeItem& parent, const char* tag, const std::string& bytes)
{
    parent.removeAll(tag);
    parent.addChild(std::make_unique<kvdoc::BinaryItem>(tag, bytes, 'B'));
}

/**
    Signs the signature again as its own items now stand, with the private key given, and puts the
    certificate in: what a forger with that key makes of it.
*/
inline void signAgain(kvdoc::CompositeItem& signature, const std::string& privateKeyPem,
                      const std::string& certificateDer)
{
    kvdoc::RSAPub_Encryption opener(signature.getBinary("Certificate"));
    signature.decryptChild(opener, "Value");
    std::string plain = signature.getBinary("Value");
    const std::string own = kvservice::digestOfChildren(signature, kvservice::signatureOwnTags(), "Doc%Signature");
    plain.replace(0, own.size(), own);
    replaceBinary(signature, "Value", plain);
    kvportal::RsaPrivateKeyCipher forger(u"", privateKeyPem);
    signature.encryptChild(forger, "Value");
    replaceBinary(signature, "Certificate", certificateDer);
}

/** The demo world's person again, with a key of its own that belongs to no card: a stray key naming them. */
inline const kvportal::WorldPerson& strayPerson(const std::string& id)
{
    static std::map<std::string, kvportal::World> worlds;
    auto found = worlds.find(id);
    if (found == worlds.end())
    {
        auto spec = demoSpec();
        spec.persons.erase(std::remove_if(spec.persons.begin(), spec.persons.end(),
                                          [&](const kvportal::WorldPerson& person) { return person.id != id; }),
                           spec.persons.end());
        spec.documents.clear();
        found = worlds.emplace(id, kvportal::World::generate(spec)).first;
    }
    return *found->second.person(id);
}
} // namespace controllertest
