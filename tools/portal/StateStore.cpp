/*
 * Persists a PortalState's registered documents to a directory and reads them back, and renders a
 * readable summary of accounts and documents. save writes one folder per SubmissionUID holding the
 * sealed text, the journal and numbered notice, invitation and signature items. It then writes
 * state.json, which indexes the documents and keeps their scalar fields. load parses state.json
 * and reads each named file. It replaces only the documents and the store counter, and leaves them
 * untouched when any step throws. Byte digests travel as hex in the JSON.
 */
#include "tools/portal/StateStore.h"

#include "tools/portal/WholeFiles.h"

#include "model/base/BinaryFile.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Enumerations.h"
#include "model/base/RegexCache.h"
#include "model/base/Utf8Codec.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvportal
{
namespace
{
using Json = nlohmann::json;
namespace fs = std::filesystem;

const char* const stateFile = "state.json";
const char* const submissionUidPattern = "[0-9A-F]{16}";
// load refuses a state.json whose version differs from this one.
constexpr int stateVersion = 1;

std::string dateText(const kvutils::GeoDateTime& date)
{
    // A null date becomes an empty string, which dateOf turns back into a default date.
    return date.isNull() ? std::string() : date.formatIso();
}

kvutils::GeoDateTime dateOf(const Json& object, const char* key)
{
    // A missing key or a value that is not a string leaves the default-constructed date.
    kvutils::GeoDateTime date;
    const auto found = object.find(key);
    if (found != object.end() && found->is_string())
        date.parseIso(found->get<std::string>());
    return date;
}

const char* decisionText(CopyDecision decision)
{
    return decision == CopyDecision::accepted ? "accepted" : decision == CopyDecision::refused ? "refused" : "none";
}

CopyDecision decisionOf(const std::string& text)
{
    // Any text but "accepted" or "refused" reads back as none, matching what decisionText writes.
    return text == "accepted" ? CopyDecision::accepted : text == "refused" ? CopyDecision::refused : CopyDecision::none;
}

Json copyToJson(const RegisteredCopy& copy)
{
    // The notice and invitation bytes are not in the JSON; save writes them to their own item
    // files, named by the copy number.
    return Json { { "number", copy.number },
                  { "holder", copy.holder },
                  { "sender", copy.sender },
                  { "envelopeIndex", copy.envelopeIndex },
                  { "involvement", copy.involvement },
                  { "cellSequence", copy.cellSequence },
                  { "role", copy.role },
                  { "addressedTo", copy.addressedTo },
                  { "store", copy.store },
                  { "enteredStore", dateText(copy.enteredStore) },
                  { "storeOrder", copy.storeOrder },
                  { "status", copy.status },
                  { "reason", copy.reason },
                  { "statusAt", dateText(copy.statusAt) },
                  { "decision", decisionText(copy.decision) },
                  { "archived", copy.archived },
                  { "archivedAt", dateText(copy.archivedAt) },
                  { "invitationSequence", copy.invitationSequence } };
}

RegisteredCopy copyFromJson(const Json& object)
{
    RegisteredCopy copy;
    // A missing key or a value of the wrong type makes the json library throw, which load rewraps
    // with the directory in the message.
    copy.number = object.at("number").get<int>();
    // Bounding the number to 0..99999 keeps it within the five digits of its item file name.
    if (copy.number < 0 || copy.number > 99999)
        throw std::runtime_error("a copy number is out of range");
    copy.holder = object.at("holder").get<std::uint64_t>();
    copy.sender = object.at("sender").get<bool>();
    copy.envelopeIndex = object.at("envelopeIndex").get<int>();
    copy.involvement = object.at("involvement").get<int>();
    copy.cellSequence = object.at("cellSequence").get<int>();
    copy.role = object.at("role").get<std::string>();
    copy.addressedTo = object.at("addressedTo").get<std::string>();
    copy.store = object.at("store").get<int>();
    copy.enteredStore = dateOf(object, "enteredStore");
    copy.storeOrder = object.at("storeOrder").get<std::uint64_t>();
    copy.status = object.at("status").get<int>();
    copy.reason = object.at("reason").get<std::string>();
    copy.statusAt = dateOf(object, "statusAt");
    copy.decision = decisionOf(object.at("decision").get<std::string>());
    copy.archived = object.at("archived").get<bool>();
    copy.archivedAt = dateOf(object, "archivedAt");
    copy.invitationSequence = object.at("invitationSequence").get<int>();
    return copy;
}

// Only the signature count is stored; the signatures themselves live in files numbered 1 to that
// count.
Json documentToJson(const RegisteredDocument& document)
{
    Json copies = Json::array();
    for (const RegisteredCopy& copy : document.copies)
        copies.push_back(copyToJson(copy));
    return Json { { "submissionUid", document.submissionUid },
                  { "preSubmissionUid", document.preSubmissionUid },
                  { "sender", document.sender },
                  { "sealDigest", kvutils::hexEncode(document.sealDigest) },
                  { "status", document.status },
                  { "statusAt", dateText(document.statusAt) },
                  { "registeredAt", dateText(document.registeredAt) },
                  { "nextEventNumber", document.nextEventNumber },
                  { "documentLink", kvutils::hexEncode(document.documentLink) },
                  { "contentDigest", kvutils::hexEncode(document.contentDigest) },
                  { "subject", document.subject },
                  { "reference", document.reference },
                  { "signatures", document.signatures.size() },
                  { "copies", copies } };
}

std::string itemFileName(const char* kind, int number)
{
    char name[48];
    // Numbers are zero-padded to five digits, so notice 7 becomes "notice-00007.item".
    std::snprintf(name, sizeof name, "%s-%05d.item", kind, number);
    return name;
}
} // namespace

void StateStore::save(const PortalState& state, const std::string& directory)
{
    const fs::path root(directory);
    std::error_code error;
    // create_directories does not report an error for a folder that already exists, so saving over
    // an earlier state works.
    fs::create_directories(root / "documents", error);
    if (error)
        throw std::runtime_error("cannot make " + (root / "documents").string() + ": " + error.message());
    Json documents = Json::array();
    for (const RegisteredDocument& document : state.documents)
    {
        const fs::path folder = root / "documents" / document.submissionUid;
        fs::create_directories(folder, error);
        if (error)
            throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
        // writeFile is called for every document before the index is written, so a failed write
        // throws before state.json changes.
        writeFile(folder / "sealed.kvx", document.sealedText);
        writeFile(folder / "journal.item", document.journal);
        for (const RegisteredCopy& copy : document.copies)
        {
            writeFile(folder / itemFileName("notice", copy.number), copy.notice);
            // A copy without an invitation writes no invitation file.
            if (!copy.invitation.empty())
                writeFile(folder / itemFileName("invitation", copy.number), copy.invitation);
        }
        for (std::size_t index = 0; index < document.signatures.size(); ++index)
            writeFile(folder / itemFileName("signature", static_cast<int>(index) + 1), document.signatures[index]);
        documents.push_back(documentToJson(document));
    }
    // Written last: a state.json names only documents whose files are in place.
    const Json top = { { "version", stateVersion },
                       { "storeCounter", state.storeCounter },
                       { "documents", documents } };
    writeFile(root / stateFile, top.dump(2) + "\n");
}

bool StateStore::exists(const std::string& directory)
{
    std::error_code error;
    // The error_code overload reports an unreadable path as absent rather than throwing.
    return fs::is_regular_file(fs::path(directory) / stateFile, error);
}

void StateStore::load(PortalState& state, const std::string& directory)
{
    const fs::path root(directory);
    // With no state.json the state reads as empty: documents cleared and the store counter at 0,
    // while accounts are kept.
    if (!exists(directory))
    {
        state.documents.clear();
        state.storeCounter = 0;
        return;
    }
    // Everything is built into a separate state and moved in only at the end, so a throw leaves
    // the caller's state as it was.
    PortalState loaded;
    try
    {
        const Json top = Json::parse(readFile(root / stateFile));
        if (top.at("version").get<int>() != stateVersion)
            throw std::runtime_error("unknown state version");
        loaded.storeCounter = top.at("storeCounter").get<std::uint64_t>();
        for (const Json& object : top.at("documents"))
        {
            RegisteredDocument document;
            document.submissionUid = object.at("submissionUid").get<std::string>();
            // The id names a folder: nothing but 16 hexadecimal digits may reach the path.
            if (!kvutils::matchesWhole(document.submissionUid, submissionUidPattern))
                throw std::runtime_error("a SubmissionUID is not 16 hexadecimal digits");
            document.preSubmissionUid = object.at("preSubmissionUid").get<std::string>();
            document.sender = object.at("sender").get<std::uint64_t>();
            document.sealDigest = kvutils::hexDecode(object.at("sealDigest").get<std::string>());
            document.status = object.at("status").get<int>();
            document.statusAt = dateOf(object, "statusAt");
            document.registeredAt = dateOf(object, "registeredAt");
            document.nextEventNumber = object.at("nextEventNumber").get<int>();
            document.documentLink = kvutils::hexDecode(object.at("documentLink").get<std::string>());
            document.contentDigest = kvutils::hexDecode(object.at("contentDigest").get<std::string>());
            document.subject = object.at("subject").get<std::string>();
            document.reference = object.at("reference").get<std::string>();
            // The folder is joined only after the id has passed the pattern check above.
            const fs::path folder = root / "documents" / document.submissionUid;
            document.sealedText = readFile(folder / "sealed.kvx");
            document.journal = readFile(folder / "journal.item");
            // Reads exactly as many signature files as the stored count, numbered from 1 as save
            // wrote them.
            const auto signatureCount = object.at("signatures").get<std::size_t>();
            for (std::size_t index = 0; index < signatureCount; ++index)
                document.signatures.push_back(
                    readFile(folder / itemFileName("signature", static_cast<int>(index) + 1)));
            for (const Json& copyObject : object.at("copies"))
            {
                RegisteredCopy copy = copyFromJson(copyObject);
                copy.notice = readFile(folder / itemFileName("notice", copy.number));
                // The invitation file is read only for copies whose invitationSequence is nonzero.
                if (copy.invitationSequence != 0)
                    copy.invitation = readFile(folder / itemFileName("invitation", copy.number));
                document.copies.push_back(copy);
            }
            loaded.documents.push_back(std::move(document));
        }
    }
    catch (const Json::exception& error)
    {
        throw std::runtime_error(std::string("the state in ") + directory + " cannot be read: " + error.what());
    }
    state.documents = std::move(loaded.documents);
    state.storeCounter = loaded.storeCounter;
}

std::string StateStore::describe(const PortalState& state)
{
    Json accounts = Json::array();
    for (const auto& entry : state.accounts)
    {
        const Account& account = entry.second;
        Json stores = Json::object();
        // Each account lists its incoming, available and closed stores, keyed by the store number
        // as text.
        for (const int store : { incomingStore, availableStore, closedStore })
        {
            Json names = Json::array();
            // Each held entry pairs a document with one of its copies, and the document's nameOf
            // names that copy.
            for (const auto& held : state.storeContents(account.userId, store))
                names.push_back(held.first->nameOf(*held.second));
            stores[std::to_string(store)] = names;
        }
        accounts.push_back({ { "person", account.personId },
                             { "userId", account.dottedId },
                             { "banner", account.bannerText },
                             { "stores", stores } });
    }
    Json documents = Json::array();
    for (const RegisteredDocument& document : state.documents)
    {
        Json copies = Json::array();
        for (const RegisteredCopy& copy : document.copies)
        {
            // A holder or sender with no account shows as an empty id instead of failing.
            const auto holder = state.accountByUserId(copy.holder);
            copies.push_back({ { "name", document.nameOf(copy) },
                               { "holder", holder == nullptr ? std::string() : holder->dottedId },
                               { "addressedTo", copy.addressedTo },
                               { "store", copy.store },
                               { "status", copy.sender ? std::string("sender")
                                                       : kvutils::toUtf8(kvdoc::addresseeStatusNames[copy.status]) },
                               { "reason", copy.reason },
                               { "archived", copy.archived } });
        }
        const auto sender = state.accountByUserId(document.sender);
        documents.push_back({ { "submissionUid", document.submissionUid },
                              { "subject", document.subject },
                              { "reference", document.reference },
                              { "sender", sender == nullptr ? std::string() : sender->dottedId },
                              { "status", kvutils::toUtf8(kvdoc::documentStatusNames[document.status]) },
                              { "registeredAt", dateText(document.registeredAt) },
                              { "signatures", document.signatures.size() },
                              { "copies", copies } });
    }
    // The summary is printed with two-space indents and ends with a newline, as state.json does.
    return Json { { "accounts", accounts }, { "documents", documents } }.dump(2) + "\n";
}
} // namespace kvportal
