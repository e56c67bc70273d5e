#include "tools/portal/ReplyTransform.h"

#include "model/base/Utf8Codec.h"
#include "model/items/CompositeItem.h"
#include "model/items/TextItem.h"
#include "tools/portal/CopyViews.h"
#include "tools/portal/ItemBytes.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace kvportal
{
namespace
{
using Items = std::vector<std::unique_ptr<kvdoc::Item>>;

std::set<std::string> splitTags(const std::string& text)
{
    std::set<std::string> tags;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t comma = text.find(',', start);
        const std::string tag = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!tag.empty())
            tags.insert(tag);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return tags;
}

void rewriteItems(PortalReply& reply, const std::function<void(Items&)>& change)
{
    Items items;
    try
    {
        items = readItemSequence(reply.body);
    }
    catch (const std::exception&)
    {
        return;
    }
    change(items);
    reply.body = writeItemSequence(items);
}

/** Calls change with each listing line's fields (name, size, date); the comment line stays. */
void rewriteListing(PortalReply& reply, const std::function<void(std::vector<std::string>&, bool first)>& change)
{
    std::string result;
    bool first = true;
    std::size_t start = 0;
    while (start < reply.body.size())
    {
        std::size_t end = reply.body.find('\n', start);
        const bool lineFeed = end != std::string::npos;
        if (!lineFeed)
            end = reply.body.size();
        std::string line = reply.body.substr(start, end - start);
        if (!line.empty() && line[0] != '#')
        {
            std::vector<std::string> fields;
            std::size_t fieldStart = 0;
            while (true)
            {
                const std::size_t comma = line.find(',', fieldStart);
                fields.push_back(
                    line.substr(fieldStart, comma == std::string::npos ? std::string::npos : comma - fieldStart));
                if (comma == std::string::npos)
                    break;
                fieldStart = comma + 1;
            }
            change(fields, first);
            first = false;
            line.clear();
            for (std::size_t index = 0; index < fields.size(); ++index)
                line += (index == 0 ? "" : ",") + fields[index];
        }
        result += line;
        if (lineFeed)
            result += '\n';
        start = end + 1;
    }
    reply.body = result;
}

void swapCopy(const std::string& name, const RouteMatch& route, const PortalState& state, PortalReply& reply)
{
    const auto other = state.copy(name);
    if (other.second == nullptr)
        return;
    switch (route.route)
    {
    case Route::StoreTrailer:
        reply.body = registryView(*other.first, *other.second);
        return;
    case Route::StoreDocument:
        reply.body = fullCopy(*other.first, *other.second);
        return;
    case Route::StoreExists:
        reply.body = listingLine(*other.first, *other.second);
        return;
    default:
        rewriteItems(reply,
                     [&other](Items& items)
                     {
                         for (auto& item : items)
                         {
                             if (item->getTag() == "Doc%RegisteredDeliveryNotice")
                                 item = readComposite(other.second->notice);
                         }
                     });
    }
}
/** The notice and the journal both of the other copy's registration: a whole reply of another transmission. */
void swapRegistration(const std::string& name, const PortalState& state, PortalReply& reply)
{
    const auto other = state.copy(name);
    if (other.second == nullptr)
        return;
    rewriteItems(reply,
                 [&other](Items& items)
                 {
                     for (auto& item : items)
                     {
                         if (item->getTag() == "Doc%RegisteredDeliveryNotice")
                             item = readComposite(other.second->notice);
                         else if (item->getTag() == "Doc%Journal")
                             item = readComposite(other.first->journal);
                     }
                 });
}
/** Calls change with every history or status event of the reply's registry journal. */
void rewriteJournalEvents(PortalReply& reply, const std::function<void(Items&, std::size_t event)>& change)
{
    rewriteItems(reply,
                 [&change](Items& items)
                 {
                     for (auto& item : items)
                     {
                         auto* journal = dynamic_cast<kvdoc::CompositeItem*>(item.get());
                         if (journal == nullptr || journal->getTag() != "Doc%Journal")
                             continue;
                         // Rebuilt child by child: the journal keeps its other children in their order.
                         Items children;
                         for (const auto& child : journal->getChildren())
                             children.push_back(child.second->clone());
                         for (std::size_t index = children.size(); index-- > 0;)
                         {
                             if (children[index]->getTag().compare(0, 6, "Event%") == 0)
                                 change(children, index);
                         }
                         auto rebuilt = std::make_unique<kvdoc::CompositeItem>("Doc%Journal");
                         for (auto& child : children)
                         {
                             if (child != nullptr)
                                 rebuilt->addChild(std::move(child));
                         }
                         item = std::move(rebuilt);
                     }
                 });
}

std::string submissionOf(const std::string& body)
{
    try
    {
        for (const auto& item : readItemSequence(body))
        {
            const auto* notice = dynamic_cast<const kvdoc::CompositeItem*>(item.get());
            if (notice != nullptr && notice->getTag() == "Doc%RegisteredDeliveryNotice")
                return kvutils::toUtf8(notice->getText("SubmissionUID"));
        }
    }
    catch (const std::exception&)
    {
    }
    return std::string();
}

/** The text with "{submission}" in it the reply's submission id. */
std::string withSubmission(std::string text, const PortalReply& reply)
{
    const std::string placeholder = "{submission}";
    const std::string submission = submissionOf(reply.body);
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
    {
        text.replace(at, placeholder.size(), submission);
        at += submission.size();
    }
    return text;
}

void rewordEvents(const std::string& wording, PortalReply& reply)
{
    const std::string detail = withSubmission(wording, reply);
    rewriteJournalEvents(reply,
                         [&detail](Items& events, std::size_t index)
                         {
                             auto* event = dynamic_cast<kvdoc::CompositeItem*>(events[index].get());
                             if (event == nullptr || !event->contains("Detail"))
                                 return;
                             event->removeAll("Detail");
                             event->addChild(std::make_unique<kvdoc::TextItem>("Detail", kvutils::fromUtf8(detail)));
                         });
}
} // namespace

void transformReply(const std::string& spec, const RouteMatch& route, const PortalState& state, PortalReply& reply)
{
    const std::size_t colon = spec.find(':');
    const std::string kind = spec.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : spec.substr(colon + 1);

    if (kind == "append")
        reply.body += argument;
    else if (kind == "drop-item")
        rewriteItems(reply,
                     [&argument](Items& items)
                     {
                         items.erase(std::remove_if(items.begin(), items.end(),
                                                    [&argument](const auto& item)
                                                    { return item->getTag() == argument; }),
                                     items.end());
                     });
    else if (kind == "keep-items")
    {
        const std::set<std::string> kept = splitTags(argument);
        rewriteItems(reply,
                     [&kept](Items& items)
                     {
                         items.erase(std::remove_if(items.begin(), items.end(),
                                                    [&kept](const auto& item)
                                                    { return kept.count(item->getTag()) == 0; }),
                                     items.end());
                     });
    }
    else if (kind == "duplicate-item")
        rewriteItems(reply,
                     [&argument](Items& items)
                     {
                         for (auto item = items.begin(); item != items.end(); ++item)
                         {
                             if ((*item)->getTag() == argument)
                             {
                                 items.insert(item + 1, (*item)->clone());
                                 return;
                             }
                         }
                     });
    else if (kind == "redate")
        rewriteItems(reply,
                     [&argument](Items& items)
                     {
                         for (auto& item : items)
                         {
                             auto* composite = dynamic_cast<kvdoc::CompositeItem*>(item.get());
                             if (item->getTag() != argument || composite == nullptr ||
                                 !composite->contains("DateSigned"))
                                 continue;
                             kvdoc::Item& date = composite->findChild("DateSigned");
                             std::string text = date.getValueBytes(nullptr);
                             if (text.size() >= 4)
                                 text.replace(0, 4, text.compare(0, 4, "1999") == 0 ? "1998" : "1999");
                             date.setValueBytes(text);
                         }
                     });
    else if (kind == "replace-items")
    {
        // "<tag>=<items>": the first item of the tag becomes those items, in its place; the others of it go.
        const std::size_t equals = argument.find('=');
        const std::string tag = argument.substr(0, equals);
        const std::string replacement = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        rewriteItems(reply,
                     [&tag, &replacement](Items& items)
                     {
                         Items result;
                         bool replaced = false;
                         for (auto& item : items)
                         {
                             if (item->getTag() != tag)
                                 result.push_back(std::move(item));
                             else if (!replaced)
                             {
                                 replaced = true;
                                 for (auto& added : readItemSequence(replacement))
                                     result.push_back(std::move(added));
                             }
                         }
                         items = std::move(result);
                     });
    }
    else if (kind == "reword-events")
        rewordEvents(argument, reply);
    else if (kind == "drop-events")
        rewriteJournalEvents(reply,
                             [&argument](Items& events, std::size_t index)
                             {
                                 const std::string& tag = events[index]->getTag();
                                 const std::string eventKind = tag.substr(tag.rfind('%') + 1);
                                 if (eventKind == argument)
                                     events[index].reset();
                             });
    else if (kind == "swap-copy")
        swapCopy(argument, route, state, reply);
    else if (kind == "swap-registration")
        swapRegistration(argument, state, reply);
    else if (kind == "token-owner")
        rewriteItems(reply,
                     [&argument](Items& items)
                     {
                         for (auto& item : items)
                         {
                             auto* token = dynamic_cast<kvdoc::CompositeItem*>(item.get());
                             if (token != nullptr && token->getTag() == "Rcp%Token")
                             {
                                 token->removeAll("Owner");
                                 token->addChild(std::make_unique<kvdoc::TextItem>("Owner", argument));
                             }
                         }
                     });
    else if (kind == "listing-size")
        rewriteListing(reply,
                       [&argument](std::vector<std::string>& fields, bool)
                       {
                           if (fields.size() > 1)
                               fields[1] = argument;
                       });
    else if (kind == "listing-name")
        rewriteListing(reply,
                       [&argument](std::vector<std::string>& fields, bool first)
                       {
                           if (first)
                               fields[0] = argument;
                       });
    else if (kind == "lowercase-names")
        rewriteListing(reply,
                       [](std::vector<std::string>& fields, bool)
                       {
                           std::transform(fields[0].begin(), fields[0].end(), fields[0].begin(),
                                          [](unsigned char byte) { return static_cast<char>(std::tolower(byte)); });
                       });
    else if (kind == "directory-number-zero")
    {
        std::string result;
        std::size_t start = 0;
        while (start < reply.body.size())
        {
            std::size_t end = reply.body.find('\n', start);
            if (end == std::string::npos)
                end = reply.body.size() - 1;
            std::string line = reply.body.substr(start, end - start + 1);
            if (line.compare(0, 2, "1.") == 0)
                line[0] = '0';
            result += line;
            start = end + 1;
        }
        reply.body = result;
    }
}
} // namespace kvportal
