// The registered notice held against the service order under the seal, field by field.
#include "app/control/gate/SealedNotice.h"

#include "model/items/CompositeItem.h"
#include "services/parser/ItemValues.h"

#include <exception>

namespace sealednotice
{
namespace
{
/** Every child with the tag in plain bytes, one after the other: markers tell nothing of sameness. */
std::string plainChildren(const kvdoc::CompositeItem& record, const std::string& tag)
{
    std::string form;
    const auto range = record.getChildren().equal_range(tag);
    for (auto child = range.first; child != range.second; ++child)
        if (child->second != nullptr)
            form += kvdoc::serializeItem(*child->second->clone(), nullptr);
    return form;
}

struct SealedRecords
{
    kvdoc::CompositeItem* order = nullptr;
    kvdoc::CompositeItem* notice = nullptr;
};

/** The order and the notice under a seal; either null when the document has no seal or lacks it. */
SealedRecords sealedRecords(const kvdoc::CompositeItem& document)
{
    SealedRecords records;
    try
    {
        if (!document.contains("Snd%SenderSeal"))
            return records;
        records.order = kvservice::compositeChild(document, "Snd%ServiceOrder");
        records.notice = kvservice::compositeChild(document, "Doc%RegisteredDeliveryNotice");
    }
    catch (const std::exception&)
    {
        // An order or a notice that is not a composite: the seal's check and the parse refuse such a document.
        records = SealedRecords();
    }
    return records;
}
} // namespace

const std::vector<std::string>& orderFields()
{
    static const std::vector<std::string> fields { "Subject", "Reference", "DocType", "Addressees" };
    return fields;
}

std::vector<std::string> differences(const kvdoc::CompositeItem& document)
{
    std::vector<std::string> differing;
    const auto records = sealedRecords(document);
    if (records.order == nullptr || records.notice == nullptr)
        return differing;
    for (const auto& field : orderFields())
        if (plainChildren(*records.notice, field) != plainChildren(*records.order, field))
            differing.push_back(field);
    return differing;
}

std::vector<std::string> differences(const std::string& documentText)
{
    try
    {
        kvdoc::CompositeItem document("KVX");
        document.setValueBytes(documentText);
        return differences(document);
    }
    catch (const std::exception&)
    {
        // What cannot be read cannot be shown to agree: every field counts as differing.
        return orderFields();
    }
}

std::string noticeField(const kvdoc::CompositeItem& document, const std::string& field)
{
    const auto records = sealedRecords(document);
    return records.notice != nullptr ? plainChildren(*records.notice, field) : std::string();
}

std::string asOrdered(const std::string& documentText)
{
    try
    {
        kvdoc::CompositeItem document("KVX");
        document.setValueBytes(documentText);
        const auto differing = differences(document);
        if (differing.empty())
            return {};
        const auto records = sealedRecords(document);
        auto* notice = records.notice;
        for (const auto& field : differing)
        {
            notice->removeAll(field);
            const auto range = records.order->getChildren().equal_range(field);
            for (auto child = range.first; child != range.second; ++child)
                if (child->second != nullptr)
                    notice->addClone(*child->second);
        }
        return document.getValueBytes(nullptr);
    }
    catch (const std::exception&)
    {
        return {};
    }
}

OrderWords orderWords(const std::string& documentText)
{
    OrderWords words;
    try
    {
        kvdoc::CompositeItem document("KVX");
        document.setValueBytes(documentText);
        const auto records = sealedRecords(document);
        if (records.order == nullptr)
            return words;
        words.sealed = true;
        words.subject = kvservice::textOf(*records.order, "Subject");
        words.reference = kvservice::textOf(*records.order, "Reference");
    }
    catch (const std::exception&)
    {
        words = OrderWords();
    }
    return words;
}
} // namespace sealednotice
