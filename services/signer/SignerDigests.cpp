#include "services/signer/SignerDigests.h"

#include "model/base/keException.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "services/signer/SignerMessages.h"

#include <functional>

namespace kvservice
{
namespace
{
[[noreturn]] void raiseHashFailure(const kvinterfaces::HashAlgorithm& digest, const char* itemName)
{
    throw kvdoc::keSystemError(307, signermessages::hashFailure, digest.getName().c_str(),
                               signermessages::hashFailureOffset, itemName, digest.getLastError().c_str());
}

std::string runDigest(const char* itemName, const std::function<void(kvinterfaces::HashAlgorithm&)>& feed)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    if (digest.hashInit() != 1)
        raiseHashFailure(digest, itemName);
    feed(digest);
    std::string result;
    if (digest.hashFinal(result) != 1 || result.size() != kvdoc::RIPEMD160_HashAlgorithm::digestLength)
        raiseHashFailure(digest, itemName);
    return result;
}
} // namespace

std::string digestOfChildren(kvdoc::CompositeItem& parent, std::initializer_list<const char*> childTags,
                             const char* itemName)
{
    return runDigest(itemName,
                     [&](kvinterfaces::HashAlgorithm& digest)
                     {
                         for (const char* tag : childTags)
                             parent.hashChild(digest, tag);
                     });
}

std::string digestOfItem(kvdoc::Item& item, const char* itemName)
{
    return runDigest(itemName, [&](kvinterfaces::HashAlgorithm& digest) { item.hashValue(digest); });
}

std::string digestOfBytes(const std::string& bytes, const char* itemName)
{
    return runDigest(itemName,
                     [&](kvinterfaces::HashAlgorithm& digest)
                     {
                         // A failed update closes the digest, which the final step then reports.
                         digest.hashUpdate(bytes.data(), bytes.data() + bytes.size());
                     });
}

int KeptDigest::hashFinal(std::string& digest)
{
    const int result = RIPEMD160_HashAlgorithm::hashFinal(digest);
    kept = result == 1 && digest.size() == digestLength ? digest : std::string();
    return result;
}
} // namespace kvservice
