#pragma once

#include "model/items/CompositeItem.h"
#include "tools/portal/HolderDocuments.h"
#include "tools/portal/PortalEmulator.h"
#include "tools/portal/SoftwareHolder.h"
#include "tools/portal/World.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace portaltest
{
/** Bob of the demo world, as the contractor and as an informed addressee. */
inline const kvportal::SeedAddressee bobContractor { "bob", 5, "Contractor" };
inline const kvportal::SeedAddressee bobInformed { "bob", 4, "" };

/** The whole content of a file, empty when it cannot be read. */
inline std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

/** The small world (alice, bob, carol with cards, acme in the directory), made once: keys take time. */
const kvportal::World& smallWorld();

/** One exchange the way the program makes it: libcurl, PUT with a body, GET without, no redirection. */
struct HttpReply
{
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
};

/** Sends one request; method overrides PUT/GET (for 405 cases). Bounded by a time-out; https verified against caFile.
 */
HttpReply httpRequest(const std::string& url, const std::string& body, const std::string& method = std::string(),
                      long timeoutSeconds = 30, const std::string& caFile = std::string());

/** A prepared and sealed document and what its transmission sends. */
struct SealedDocument
{
    std::string sealed;
    std::string body;
    std::string preSubmissionUid;
    std::string content;
};

/** What a registration answered. */
struct Registration
{
    HttpReply reply;
    std::string submissionUid;
    std::string notice;
    std::string journal;
    std::string name(int copyNumber) const;
};

/** The document bytes read, changed by change, and written again. */
std::string changedDocument(const std::string& bytes, const std::function<void(kvdoc::CompositeItem&)>& change);

/** The fixed 65-byte placeholder body of list, trailer, document and archive requests. */
extern const std::string placeholderBody;

/** The children of item bytes read into one composite ("KVX"): a reply's items by tag. */
std::unique_ptr<kvdoc::CompositeItem> readReply(const std::string& bytes);

/** The Event children of a journal item, in tag order: (tag, Event/NewStatus text, Detail/Reason text). */
struct JournalEvent
{
    std::string tag;
    std::string status;
    std::string detail;
    std::string addressedTo;
};
std::vector<JournalEvent> journalEvents(const std::string& journalItem);
int journalVersion(const std::string& journalItem);

/**
    A running emulator with the small world on an ephemeral port, and the
    holders' document steps to feed it.
*/
class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    virtual kvportal::EmulatorOptions emulatorOptions() const;

    std::string url(const std::string& path) const;
    HttpReply put(const std::string& path, const std::string& body) const;
    HttpReply get(const std::string& path) const;

    static const kvportal::WorldPerson& person(const std::string& id);
    static std::string ownerPath(const std::string& id);
    static std::string uidPath(const std::string& id);

    /** sender prepares a document for the addressees, signs it when asked, and seals it. */
    static SealedDocument seal(const std::string& sender, const std::vector<kvportal::SeedAddressee>& to,
                               bool senderSigns, const std::string& content = "The terms of the contract.");
    /** Transmits a sealed document; the test fails unless the reply is 200 with a notice and a journal. */
    Registration transmit(const std::string& sender, const SealedDocument& document) const;
    /** seal, then transmit. */
    Registration registerDocument(const std::string& sender, const std::vector<kvportal::SeedAddressee>& to,
                                  bool senderSigns = true) const;

    /** The accept or refuse answer the program sends for a registered name. */
    static std::string answerBody(const std::string& verb, const std::string& name);
    HttpReply accept(const std::string& holder, const std::string& name) const;
    HttpReply refuse(const std::string& holder, const std::string& name) const;
    /** The token request of a holder with the holder's own certificate. */
    HttpReply fetchToken(const std::string& holder, int store, const std::string& name) const;
    HttpReply fetchCopy(const std::string& holder, int store, const std::string& name) const;
    /** A contractor signs the portal's invitation: fetch the copy and the token, fill, send. */
    HttpReply signRemotely(const std::string& holder, const std::string& name) const;

    std::unique_ptr<kvportal::PortalEmulator> emulator;
};
} // namespace portaltest
