/*
 * Shared fixture and helpers for the portal tests. A global environment installs the document
 * model and starts libcurl once, and each PortalTest starts a fresh emulator on the small world.
 * Every request then goes over real HTTP through httpRequest, which uploads (PUT) whenever a body
 * is given. seal builds a document through HolderDocuments and transmit registers it, splitting
 * the reply into notice and journal. The other helpers accept, refuse, fetch tokens and copies, or
 * sign remotely, and journalEvents and journalVersion parse journal items so tests can assert on
 * them.
 */
#include "PortalTestSupport.h"

#include "model/base/Utf8Codec.h"
#include "model/document/AcceptRefuseContainer.h"
#include "model/document/Tarnil.h"
#include "model/items/IntegerItem.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/ItemBytes.h"

#include <cstdio>

namespace portaltest
{
namespace
{
// Runs once around all tests. libcurl's global init must come before any easy handle is used.
class PortalEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        kvportal::installDocumentModel();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    void TearDown() override { curl_global_cleanup(); }
};

// Registered during static initialisation; googletest takes ownership of the environment.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new PortalEnvironment);

// Read cursor for an upload; body must outlive the transfer.
struct Upload
{
    const std::string* body;
    std::size_t sent = 0;
};

// libcurl read callback: copies at most size*count bytes, starting where the previous call
// stopped, and returns 0 at the end. A 10-byte body read into a 4-byte buffer gives 4, 4, 2, then
// 0.
std::size_t readBody(char* area, std::size_t size, std::size_t count, void* data)
{
    auto* upload = static_cast<Upload*>(data);
    const std::size_t left = upload->body->size() - upload->sent;
    const std::size_t given = std::min(left, size * count);
    std::copy_n(upload->body->data() + upload->sent, given, area);
    upload->sent += given;
    return given;
}

// Returning less than size*count would make libcurl abort the transfer.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Called once per header line. Lines without a colon, such as the status line and the blank line,
// are skipped. Names are kept as sent and a repeated header overwrites the earlier one.
// "Content-Type: text/plain\r\n" becomes key "Content-Type" and value "text/plain".
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* target)
{
    const std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos)
    {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' '))
            value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.pop_back();
        (*static_cast<std::map<std::string, std::string>*>(target))[line.substr(0, colon)] = value;
    }
    return size * count;
}

std::string textOf(const kvdoc::CompositeItem& item, const char* tag)
{
    return kvutils::toUtf8(item.getText(tag));
}
} // namespace

// Any non-empty body makes httpRequest upload, so requests carrying this text go out as PUT.
const std::string placeholderBody = "A PLACEHOLDER THAT ONLY MAKES THIS REQUEST AN UPLOAD WITH NO DATA";

const kvportal::World& smallWorld()
{
    // Generated once, on first use, and shared by every test and every holder built on it.
    static const kvportal::World world = kvportal::World::generate(kvportal::smallWorld());
    return world;
}

// One easy handle per call, freed by the unique_ptr. NOSIGNAL keeps timeouts from using signals,
// NOPROXY keeps local requests off any configured proxy, and redirects are not followed, so tests
// see the portal's own status. A non-empty body is uploaded with its size declared, and method, if
// given, overrides the verb. code holds libcurl's result, and status is what
// CURLINFO_RESPONSE_CODE reports, 0 when no response arrived.
HttpReply httpRequest(const std::string& url, const std::string& body, const std::string& method, long timeoutSeconds,
                      const std::string& caFile)
{
    HttpReply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    Upload upload { &body };
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_NOPROXY, "127.0.0.1,localhost");
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &reply.headers);
    if (!body.empty())
    {
        curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle.get(), CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(handle.get(), CURLOPT_READDATA, &upload);
        curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (!method.empty())
        curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!caFile.empty())
        curl_easy_setopt(handle.get(), CURLOPT_CAINFO, caFile.c_str());
    reply.code = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// Zero-pads the copy number to five digits: UID "0123456789ABCDEF" with copy 1 gives
// "0123456789ABCDEF.00001".
std::string Registration::name(int copyNumber) const
{
    char number[8];
    std::snprintf(number, sizeof number, "%05d", copyNumber);
    return submissionUid + "." + number;
}

// Parses the bytes as a Tarnil, lets the caller alter it, then serializes it again.
std::string changedDocument(const std::string& bytes, const std::function<void(kvdoc::CompositeItem&)>& change)
{
    kvdoc::Tarnil document;
    document.setValueBytes(bytes);
    change(document);
    std::string changed;
    document.serialize(changed);
    return changed;
}

std::unique_ptr<kvdoc::CompositeItem> readReply(const std::string& bytes)
{
    auto reply = std::make_unique<kvdoc::CompositeItem>("KVX");
    reply->setValueBytes(bytes);
    return reply;
}

// Walks the children in the order getChildren yields, skipping non-composite children and
// VersionTag. An event with NewStatus is a status record, one with Event is a document history
// entry, and any other is read through Phase, Detail and Address.
std::vector<JournalEvent> journalEvents(const std::string& journalItem)
{
    const auto journal = kvportal::readComposite(journalItem);
    std::vector<JournalEvent> events;
    for (const auto& child : journal->getChildren())
    {
        const auto* event = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get());
        if (event == nullptr || child.first == "VersionTag")
            continue;
        JournalEvent entry;
        entry.tag = child.first;
        if (event->contains("NewStatus"))
        {
            entry.status = textOf(*event, "NewStatus");
            entry.detail = textOf(*event, "Reason");
            entry.addressedTo = textOf(*event, "AddressedTo");
        }
        else if (event->contains("Event"))
        {
            entry.status = textOf(*event, "Event");
            entry.detail = textOf(*event, "Detail");
        }
        else
        {
            entry.status = textOf(*event, "Phase");
            entry.detail = textOf(*event, "Detail");
            entry.addressedTo = textOf(*event, "Address");
        }
        events.push_back(entry);
    }
    return events;
}

int journalVersion(const std::string& journalItem)
{
    const auto journal = kvportal::readComposite(journalItem);
    return journal->getChildAs<kvdoc::CompositeItem>("VersionTag").getInteger("Version");
}

// emulatorOptions is the hook a derived fixture overrides. start must return a positive value or
// the test stops here.
void PortalTest::SetUp()
{
    emulator = std::make_unique<kvportal::PortalEmulator>(emulatorOptions());
    emulator->loadWorld(smallWorld());
    ASSERT_GT(emulator->start(), 0);
}

void PortalTest::TearDown()
{
    emulator->stop();
}

kvportal::EmulatorOptions PortalTest::emulatorOptions() const
{
    return kvportal::EmulatorOptions();
}

std::string PortalTest::url(const std::string& path) const
{
    return emulator->baseUrl() + path;
}

HttpReply PortalTest::put(const std::string& path, const std::string& body) const
{
    return httpRequest(url(path), body);
}

HttpReply PortalTest::get(const std::string& path) const
{
    // An empty body and no method leave libcurl's default GET.
    return httpRequest(url(path), std::string());
}

// Throws for an unknown id, so a mistyped name fails at once.
const kvportal::WorldPerson& PortalTest::person(const std::string& id)
{
    const kvportal::WorldPerson* found = smallWorld().person(id);
    if (found == nullptr)
        throw std::invalid_argument("no person " + id);
    return *found;
}

std::string PortalTest::ownerPath(const std::string& id)
{
    return "/account/owner/" + person(id).userId;
}

// Sender-side routes such as registration and signature upload use the banner text. Store routes
// use the owner user id.
std::string PortalTest::uidPath(const std::string& id)
{
    return "/account/uid/" + person(id).bannerText();
}

// Steps run in this order: create, add addressees, sign locally only when senderSigns is set, then
// seal. Returns the sealed bytes, the transmission body, the pre-submission UID and the content.
SealedDocument PortalTest::seal(const std::string& sender, const std::vector<kvportal::SeedAddressee>& to,
                                bool senderSigns, const std::string& content)
{
    kvportal::SoftwareHolder holder(smallWorld(), sender);
    kvportal::HolderDocuments documents(holder);
    std::string document = documents.create(content, "Service contract", "REF-1", "C01-contract", senderSigns, "");
    document = documents.addAddressees(document, smallWorld(), to);
    if (senderSigns)
        document = documents.signLocally(document, content, "consent on content");
    document = documents.seal(document, "REF-1");
    return { document, kvportal::HolderDocuments::transmissionBody(document),
             kvportal::HolderDocuments::preSubmissionUid(document), content };
}

// Uses EXPECT and early returns, because gtest's ASSERT cannot appear in a function returning a
// value. On a failed reply or the wrong item count, a partly filled Registration comes back.
Registration PortalTest::transmit(const std::string& sender, const SealedDocument& document) const
{
    Registration registration;
    registration.reply = put(uidPath(sender) + "/tarnil/psid/" + document.preSubmissionUid, document.body);
    EXPECT_EQ(registration.reply.status, 200) << registration.reply.body;
    if (registration.reply.status != 200)
        return registration;
    const auto items = kvportal::readItemSequence(registration.reply.body);
    EXPECT_EQ(items.size(), 2u);
    if (items.size() != 2)
        return registration;
    registration.notice = kvportal::itemBytes(*items[0]);
    registration.journal = kvportal::itemBytes(*items[1]);
    const auto* notice = dynamic_cast<const kvdoc::CompositeItem*>(items[0].get());
    EXPECT_EQ(items[0]->getTag(), "Doc%RegisteredDeliveryNotice");
    EXPECT_EQ(items[1]->getTag(), "Doc%Journal");
    if (notice != nullptr)
        registration.submissionUid = textOf(*notice, "SubmissionUID");
    return registration;
}

Registration PortalTest::registerDocument(const std::string& sender, const std::vector<kvportal::SeedAddressee>& to,
                                          bool senderSigns) const
{
    return transmit(sender, seal(sender, to, senderSigns));
}

std::string PortalTest::answerBody(const std::string& verb, const std::string& name)
{
    // The container text names the copy in brackets between rule lines.
    const kvdoc::AcceptRefuseContainer container(verb, "____________\n[" + name + "] -----------\n_____________\n");
    std::string bytes;
    container.serialize(bytes);
    return bytes;
}

HttpReply PortalTest::accept(const std::string& holder, const std::string& name) const
{
    return put(ownerPath(holder) + "/store/0/accept", answerBody("ACCEPT", name));
}

HttpReply PortalTest::refuse(const std::string& holder, const std::string& name) const
{
    return put(ownerPath(holder) + "/store/0/refuse", answerBody("REFUSE", name));
}

HttpReply PortalTest::fetchToken(const std::string& holder, int store, const std::string& name) const
{
    kvportal::SoftwareHolder software(smallWorld(), holder);
    // The upload body is the holder's user certificate.
    return put(ownerPath(holder) + "/store/" + std::to_string(store) + "/tarnil/" + name + "/token",
               software.getUserCertificate());
}

HttpReply PortalTest::fetchCopy(const std::string& holder, int store, const std::string& name) const
{
    return put(ownerPath(holder) + "/store/" + std::to_string(store) + "/tarnil/" + name + "/*", placeholderBody);
}

HttpReply PortalTest::signRemotely(const std::string& holder, const std::string& name) const
{
    // Reads from store 1, so the copy must already have been accepted.
    const HttpReply copy = fetchCopy(holder, 1, name);
    const HttpReply token = fetchToken(holder, 1, name);
    EXPECT_EQ(copy.status, 200) << copy.body;
    EXPECT_EQ(token.status, 200) << token.body;
    kvportal::SoftwareHolder software(smallWorld(), holder);
    kvportal::HolderDocuments documents(software);
    const std::string signature = documents.signRemotely(copy.body, token.body, "consent on content");
    return put(uidPath(holder) + "/tarnil/" + name + "/signature", signature);
}
} // namespace portaltest
