// kavro-portal show: the accounts, stores, documents and journals of a saved state, as text.

#include "model/base/Banner.h"
#include "model/base/Enumerations.h"
#include "model/base/Utf8Codec.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/ItemBytes.h"
#include "tools/portal/StateStore.h"
#include "tools/portal/WorldDirectory.h"
#include "tools/portal/cli/CommandLine.h"

#include <cstdio>
#include <map>
#include <set>

namespace kvportal::cli
{
namespace
{
/** Texts from documents go to a terminal: no control character of theirs reaches it. */
std::string printable(const std::string& text)
{
    // Replaces each byte below 0x20 and the DEL byte with '?', one for one, so the length is kept.
    // Bytes from 0x80 up pass unchanged, so UTF-8 sequences survive. Example: "a\tb" becomes
    // "a?b".
    std::string clean;
    for (const char byte : text)
        clean += static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F ? '?' : byte;
    return clean;
}

// Writes the low 40 bits of the id into five bytes, most significant first, and hands them to the
// narrow formatter; higher bits are dropped. Example: 0x0102030405 gives the bytes 01 02 03 04 05.
std::string dottedOf(std::uint64_t userId)
{
    unsigned char bytes[5];
    for (int index = 4; index >= 0; --index)
    {
        bytes[index] = static_cast<unsigned char>(userId & 0xFF);
        userId >>= 8;
    }
    return kvutils::formatUserIdNarrow(bytes);
}

// Only the three store constants get a label; any other value, such as that of a copy held in no
// store, prints "no store".
const char* storeName(int store)
{
    switch (store)
    {
    case incomingStore:
        return "store 0";
    case availableStore:
        return "store 1";
    case closedStore:
        return "store 3";
    default:
        return "no store";
    }
}

// Parses the journal item and prints its version. It then prints one line per composite child
// other than the version tag: the event time, followed by the text of each listed tag the event
// has, each after " | " and made printable. The tags appear in the list's order, not the item's.
// Children that are not composites are skipped.
void printJournal(const std::string& journalItem)
{
    const auto journal = readComposite(journalItem);
    std::printf("    journal version %d\n",
                journal->getChildAs<kvdoc::CompositeItem>("VersionTag").getInteger("Version"));
    for (const auto& child : journal->getChildren())
    {
        const auto* event = dynamic_cast<const kvdoc::CompositeItem*>(child.second.get());
        if (event == nullptr || child.first == "VersionTag")
            continue;
        std::string line = event->getDateTime("At").formatIso();
        for (const char* tag : { "Event", "AddressedTo", "NewStatus", "Title", "Address", "Phase", "Detail", "Reason" })
        {
            if (event->contains(tag))
                line += " | " + printable(kvutils::toUtf8(event->getText(tag)));
        }
        std::printf("      %s %s\n", child.first.c_str(), line.c_str());
    }
}
} // namespace

// Reads the optional world first, so that user ids can carry a person id, and then loads the
// state. A runtime_error from either step comes out as an UnreadableError. The document model is
// installed before anything is read.
int runShow(Arguments arguments)
{
    std::string stateDirectory;
    std::string worldDirectory;
    // Options may come in any order; a repeated option keeps its last value.
    while (!arguments.done())
    {
        const std::string option = arguments.next();
        if (option == "--state")
            stateDirectory = arguments.value(option);
        else if (option == "--world")
            worldDirectory = arguments.value(option);
        else
            throw UsageError("unknown option '" + option + "' for show");
    }
    if (stateDirectory.empty())
        throw UsageError("show needs --state");
    installDocumentModel();
    PortalState state;
    std::map<std::uint64_t, std::string> names;
    try
    {
        if (!worldDirectory.empty())
        {
            // Keyed by the user id in each person's banner; when two persons share one, the later
            // person's id wins.
            for (const WorldPerson& person : WorldDirectory::read(worldDirectory).persons)
            {
                kvutils::Banner banner;
                banner.assign(person.bannerBytes);
                names[banner.getUserId()] = person.id;
            }
        }
        StateStore::load(state, stateDirectory);
    }
    catch (const std::runtime_error& error)
    {
        throw UnreadableError(error.what());
    }

    // Accounts are the distinct non-zero holders of any copy, printed in ascending id order; a
    // sender that holds no copy is not listed.
    std::set<std::uint64_t> holders;
    for (const RegisteredDocument& document : state.documents)
    {
        for (const RegisteredCopy& copy : document.copies)
        {
            if (copy.holder != 0)
                holders.insert(copy.holder);
        }
    }
    // Example: a user id found in the world under person id p1 prints as its dotted form followed
    // by " (p1)"; an unknown id prints the dotted form alone.
    const auto nameOf = [&names](std::uint64_t userId)
    {
        const auto found = names.find(userId);
        return dottedOf(userId) + (found == names.end() ? std::string() : " (" + found->second + ")");
    };
    std::printf("accounts\n");
    for (const std::uint64_t holder : holders)
    {
        std::printf("  %s\n", nameOf(holder).c_str());
        for (const int store : { incomingStore, availableStore, closedStore })
        {
            for (const auto& held : state.storeContents(holder, store))
                std::printf("    %s: %s\n", storeName(store), held.first->nameOf(*held.second).c_str());
        }
    }
    std::printf("documents\n");
    for (const RegisteredDocument& document : state.documents)
    {
        std::printf("  %s \"%s\" (%s) from %s: %s, registered %s\n", document.submissionUid.c_str(),
                    printable(document.subject).c_str(), printable(document.reference).c_str(),
                    nameOf(document.sender).c_str(),
                    kvutils::toUtf8(kvdoc::documentStatusNames[document.status]).c_str(),
                    document.registeredAt.formatIso().c_str());
        for (const RegisteredCopy& copy : document.copies)
        {
            // The sender's own copy shows "sender" in place of an addressee status.
            const std::string status =
                copy.sender ? std::string("sender") : kvutils::toUtf8(kvdoc::addresseeStatusNames[copy.status]);
            // A copy with holder 0 has no account yet and prints its address instead. The reason
            // and the archived mark appear only when set.
            std::printf("    copy %s %s, %s, %s%s%s\n", document.nameOf(copy).c_str(),
                        copy.holder == 0 ? printable(copy.addressedTo).c_str() : nameOf(copy.holder).c_str(),
                        storeName(copy.store), status.c_str(),
                        copy.reason.empty() ? "" : (": " + printable(copy.reason)).c_str(),
                        copy.archived ? ", archived" : "");
        }
        printJournal(document.journal);
    }
    return exitOk;
}
} // namespace kvportal::cli
