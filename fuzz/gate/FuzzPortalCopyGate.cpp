// The trust gate over a portal copy and its merge into the holder's file, checked by the real signature checker
// against a scripted directory. The input is the file and the portal's copy, split at the first "\n====\n"; an
// empty file stands for a copy fetched as a new file. Whatever it admits keeps what the file holds sealed as it was:
// the seal, the order, the content, and a notice that says no other than the order where the file's did not. The
// progress round over the same two (compare, then merge through the gate) never throws for what the copy holds.
#include "app/control/gate/PortalCopyGate.h"
#include "app/control/gate/PortalCopyMerge.h"
#include "app/control/gate/SealedNotice.h"
#include "fuzz/portal/FuzzDocumentFormat.h"
#include "model/base/keException.h"
#include "model/items/CompositeItem.h"
#include "services/comms/CommsManager.h"
#include "services/parser/DocumentParser.h"
#include "services/signer/SignatureChecker.h"
#include "services/values/KavroUser.h"
#include "support/CommsScriptedServer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
/** The directory the portal publishes, as the emulator's demo world serves it. */
std::string scriptedDirectory()
{
    std::ifstream file(TARNIL_GATE_DIRECTORY, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct GateWorld
{
    tarniltest::CommsScriptedServer directory;
    std::shared_ptr<kvcomm::CommsManager> comms;
    std::unique_ptr<kvservice::SignatureChecker> checker;
    /** Dave of the demo world, whose file the seeds are. */
    kvinterfaces::KavroUser holder { u"0.0.0.0.5", u"Dave", u"" };

    GateWorld()
    {
        const auto published = scriptedDirectory();
        directory.setHandler([published](const tarniltest::CommsRecordedRequest&)
                             { return tarniltest::CommsScriptedReply::make(200, published); });
        comms = std::make_shared<kvcomm::CommsManager>("kavro002", directory.baseAddress());
        checker = std::make_unique<kvservice::SignatureChecker>(comms, nullptr);
        // The clock stands still: the directory is read once, as in a session that lasts under a minute.
        const auto start = std::chrono::steady_clock::now();
        checker->useClock([start] { return start; });
    }
};

GateWorld& gateWorld()
{
    static GateWorld world;
    return world;
}

/** The document's top-level item of the tag in plain bytes, every one of them; empty without it. */
std::string itemsOf(const std::string& text, const std::string& tag)
{
    kvdoc::CompositeItem document("KVX");
    document.setValueBytes(text);
    std::string form;
    const auto range = document.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
        form += kvdoc::serializeItem(*child->second->clone(), nullptr);
    return form;
}

/** What an admitted merge may not do to a sealed file. */
void sealedPartsHold(const std::string& file, const std::string& merged)
{
    kvdoc::CompositeItem fileDocument("KVX");
    kvdoc::CompositeItem mergedDocument("KVX");
    fileDocument.setValueBytes(file);
    mergedDocument.setValueBytes(merged);
    if (!fileDocument.contains("Snd%SenderSeal"))
        return;
    for (const char* part : { "Snd%SenderSeal", "Snd%ServiceOrder", "Doc%Content" })
        if (itemsOf(file, part) != itemsOf(merged, part))
            fuzzsupport::fail("an admitted merge changed what the seal covers");
    for (const auto& field : sealednotice::differences(mergedDocument))
        if (sealednotice::noticeField(mergedDocument, field) != sealednotice::noticeField(fileDocument, field))
            fuzzsupport::fail("an admitted merge made the notice say otherwise than the sealed order");
}
/** The refresh's round: the file is the holder's own, so only a file that reads as a document takes part. */
void progressRound(const PortalCopyGate& gate, const std::string& file, const std::string& portal)
{
    kvservice::DocumentParser parser;
    std::shared_ptr<kvinterfaces::DocumentCopy> fileCopy;
    try
    {
        fileCopy = parser.parseDocumentCopy(file, u"0.0.0.0.5");
    }
    catch (const std::exception&)
    {
        return;
    }
    portalcopymerge::Outcome outcome;
    try
    {
        outcome = portalcopymerge::mergedWhenNewer(gate, parser, file, fileCopy, portal, {});
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s\n", failure.what());
        fuzzsupport::fail("the progress round threw");
    }
    if (outcome.kind == portalcopymerge::Outcome::Kind::merged && outcome.text.empty())
        fuzzsupport::fail("a merged round has no text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::installDocumentFormat();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n====\n";
    const std::size_t split = input.find(separator);
    if (split == std::string::npos)
        return 0;
    const std::string file = input.substr(0, split);
    const std::string portal = input.substr(split + separator.size());

    auto& world = gateWorld();
    const PortalCopyGate gate(world.holder.getUserId(),
                              [&world](const std::string& text) { return world.checker->check(text, world.holder); });
    progressRound(gate, file, portal);
    const auto admitted = gate.admit(portal, file);
    if (!admitted.admitted())
        return 0;
    if (admitted.copyText.empty())
        fuzzsupport::fail("an admitted copy has no text");
    if (file.empty())
    {
        if (!sealednotice::differences(admitted.copyText).empty())
            fuzzsupport::fail("a new file was admitted with a notice unlike its sealed order");
        return 0;
    }
    std::string merged;
    try
    {
        kvservice::DocumentParser().mergeDocumentCopies(file, admitted.copyText, merged);
    }
    catch (const kvdoc::keException&)
    {
        return 0;
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }
    const auto verdict = gate.admitMerged(file, merged);
    if (verdict.admitted())
    {
        if (verdict.copyText != merged)
            fuzzsupport::fail("the gate admitted other bytes than the merge");
        sealedPartsHold(file, merged);
    }
    return 0;
}
