#include "services/signer/SignerDigests.h"

#include "model/base/keException.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"
#include "services/signer/SignerMessages.h"

#include <exception>
#include <functional>
#include <future>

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

std::string documentLinkOf(kvdoc::CompositeItem& tree)
{
    return digestOfChildren(tree, { "Doc%Content" }, "Doc%Content");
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

std::string digestOfDecrypted(const kvdoc::EncryptedItem& item, kvinterfaces::EncryptionAlgorithm& cipher,
                              const char* itemName)
{
    return runDigest(itemName,
                     [&](kvinterfaces::HashAlgorithm& digest)
                     {
                         // A failed update closes the digest, which the final step then reports.
                         item.decryptInPieces(cipher, [&digest](const char* begin, const char* end)
                                              { digest.hashUpdate(begin, end); });
                     });
}

std::string documentLinkAlongside(kvdoc::CompositeItem& tree, const std::function<void()>& alongside,
                                  const std::function<void(const std::string& link)>& checkLink)
{
    std::future<std::string> link = std::async(std::launch::async, [&tree] { return documentLinkOf(tree); });
    std::exception_ptr failure;
    try
    {
        alongside();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    const std::string documentLink = link.get();
    checkLink(documentLink);
    if (failure)
        std::rethrow_exception(failure);
    return documentLink;
}

int KeptDigest::hashFinal(std::string& digest)
{
    const int result = RIPEMD160_HashAlgorithm::hashFinal(digest);
    kept = result == 1 && digest.size() == digestLength ? digest : std::string();
    return result;
}
} // namespace kvservice
