#include "app/control/PortalCopyGate.h"

#include "model/items/CompositeItem.h"
#include "services/parser/ItemValues.h"
#include "services/parser/UserIdentity.h"

#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace
{
bool isTopLevel(const kvdoc::Item& item, const char* tag)
{
    return item.getTag() == tag;
}

bool isToken(const kvdoc::Item& item)
{
    return isTopLevel(item, "Local%Token") || isTopLevel(item, "Rcp%Token");
}

/**
    The item's bytes with every marker plain but the encrypted ones: signing marks what it digests and a merge
    writes what it takes plain, so the markers tell nothing of whether two items are the same.
*/
std::string plainBytes(const kvdoc::Item& item)
{
    return kvdoc::serializeItem(*item.clone(), nullptr);
}

/** The plain bytes of each top-level item that the test picks, in document order. */
template <class Pick> std::vector<std::string> itemBytes(const kvdoc::CompositeItem& document, Pick pick)
{
    std::vector<std::string> found;
    for (const auto& child : document.getChildren())
    {
        if (child.second != nullptr && pick(*child.second))
            found.push_back(plainBytes(*child.second));
    }
    return found;
}

bool readDocument(kvdoc::CompositeItem& document, const std::string& text)
{
    if (text.empty())
        return true;
    try
    {
        document.setValueBytes(text);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

PortalCopyGate::Verdict refused(PortalCopyGate::Refusal refusal, std::string detail = {})
{
    PortalCopyGate::Verdict verdict;
    verdict.refusal = refusal;
    verdict.detail = std::move(detail);
    return verdict;
}
} // namespace

PortalCopyGate::PortalCopyGate(std::u16string holderUserId_, SignatureCheck signatureCheck_)
    : holderUserId(std::move(holderUserId_)), signatureCheck(std::move(signatureCheck_))
{
}

std::function<bool(const kvdoc::Item&)> PortalCopyGate::holdersToken() const
{
    return [this](const kvdoc::Item& item)
    { return isToken(item) && kvservice::isSameUser(kvservice::textOf(item, "Owner"), holderUserId); };
}

PortalCopyGate::Verdict PortalCopyGate::withoutLocalParts(const std::string& portalText) const
{
    return admit(portalText, {}, false);
}

PortalCopyGate::Verdict PortalCopyGate::admit(const std::string& portalText, const std::string& fileText) const
{
    return admit(portalText, fileText, true);
}

PortalCopyGate::Verdict PortalCopyGate::admit(const std::string& portalText, const std::string& fileText,
                                              bool judged) const
{
    // Read and written as items, without the schema of a whole document: a trailer carries no content.
    kvdoc::CompositeItem copy("KVX");
    if (portalText.empty() || !readDocument(copy, portalText))
        return refused(Refusal::unreadable);

    // Notes, the local journal and tokens of this machine never travel: transmission strips them.
    const bool dropped = copy.removeAll("Local%.*") > 0;
    Verdict verdict;
    // A copy that had nothing to drop goes on byte for byte.
    verdict.copyText = dropped ? copy.getValueBytes(nullptr) : portalText;
    if (!judged)
        return verdict;

    const auto holders = holdersToken();
    const auto brought = itemBytes(copy, holders);
    // The file (it may be large) is read only when there is something to compare with it.
    if (!brought.empty())
    {
        kvdoc::CompositeItem file("KVX");
        if (!readDocument(file, fileText))
            return refused(Refusal::unreadable);

        // The holder's token comes from the holder's side; a copy may bring one only to a file that has none.
        const auto owned = itemBytes(file, holders);
        const std::set<std::string> ownedTokens(owned.begin(), owned.end());
        for (const auto& token : brought)
        {
            if (!owned.empty() && ownedTokens.count(token) == 0)
                return refused(Refusal::replacesHolderToken);
        }
    }
    // A new file is the copy itself: every signature it carries is new.
    if (fileText.empty())
    {
        if (auto held = signaturesHold(copy, verdict.copyText, nullptr); !held.admitted())
            return held;
    }
    return verdict;
}

PortalCopyGate::Verdict PortalCopyGate::signaturesHold(const kvdoc::CompositeItem& document,
                                                       const std::string& documentText,
                                                       const kvdoc::CompositeItem* known) const
{
    if (!signatureCheck)
        return {};
    const auto isSignature = [](const kvdoc::Item& item) { return isTopLevel(item, "Doc%Signature"); };
    std::set<std::string> held;
    if (known != nullptr)
    {
        const auto bytes = itemBytes(*known, isSignature);
        held.insert(bytes.begin(), bytes.end());
    }
    SignaturesInQuestion question { documentText, {}, false };
    const auto range = document.getChildren().equal_range("Doc%Signature");
    std::size_t position = 0;
    for (auto child = range.first; child != range.second; ++child, ++position)
    {
        if (child->second == nullptr || held.count(plainBytes(*child->second)) == 0)
            question.positions.push_back(position);
    }
    const auto isSeal = [](const kvdoc::Item& item) { return isTopLevel(item, "Snd%SenderSeal"); };
    const auto seal = itemBytes(document, isSeal);
    question.seal = !seal.empty() && (known == nullptr || itemBytes(*known, isSeal) != seal);
    if (question.positions.empty() && !question.seal)
        return {};
    if (auto why = signatureCheck(question); !why.empty())
        return refused(Refusal::signatureFails, std::move(why));
    return {};
}

PortalCopyGate::Verdict PortalCopyGate::admitMerged(const std::string& fileText, const std::string& mergedText) const
{
    kvdoc::CompositeItem file("KVX");
    kvdoc::CompositeItem merged("KVX");
    if (!readDocument(file, fileText) || mergedText.empty() || !readDocument(merged, mergedText))
        return refused(Refusal::unreadable);
    const auto before = itemBytes(file, holdersToken());
    const auto after = itemBytes(merged, holdersToken());
    const std::multiset<std::string> kept(after.begin(), after.end());
    for (const auto& token : before)
    {
        if (kept.count(token) == 0)
            return refused(Refusal::replacesHolderToken);
    }
    if (auto held = signaturesHold(merged, mergedText, &file); !held.admitted())
        return held;
    Verdict verdict;
    verdict.copyText = mergedText;
    return verdict;
}
