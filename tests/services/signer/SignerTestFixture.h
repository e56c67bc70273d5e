#pragma once

#include "support/SignerCardBench.h"

#include "model/base/Utf8Codec.h"
#include "security/crypto/RIPEMD160_HashAlgorithm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace signertest
{
/** The RIPEMD-160 digest of what feed hands the algorithm. */
inline std::string ripemd(const std::function<void(kvinterfaces::HashAlgorithm&)>& feed)
{
    kvdoc::RIPEMD160_HashAlgorithm digest;
    digest.hashInit();
    feed(digest);
    std::string result;
    digest.hashFinal(result);
    return result;
}

/** A test of the signer service with Alice's card in the reader and Alice verified. */
class SignerServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bench = std::make_unique<SignerCardBench>();
        bench->insert(aliceCard().image);
        bench->verifyHolder();
    }

    void TearDown() override { bench.reset(); }

    kvservice::SignerSupportService& signer() { return bench->service(); }

    /** A text document by the current holder, who is invited to sign it unless told otherwise. */
    std::string createText(const std::string& content = "Terms of the lease, version 1.\n", bool inviteEditor = true,
                           const std::u16string& role = std::u16string())
    {
        std::string preSubmissionId;
        return signer().createDocument(content, preSubmissionId, inviteEditor, role, u"Lease", u"C01-contract",
                                       u"REF-1", u"");
    }

    /** Opens the document for the verified holder and returns its content; the holder is verified again after. */
    std::string openedContent(const std::string& document)
    {
        std::string content;
        bool fetched = false, invited = false, last = false, preparing = false;
        std::u16string tokenText;
        signer().openDocument(document, content, fetched, invited, last, preparing, tokenText);
        bench->verifyHolder();
        return content;
    }

    std::unique_ptr<SignerCardBench> bench;
};
} // namespace signertest
