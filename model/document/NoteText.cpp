#include "model/document/NoteText.h"

#include "model/base/Utf8Codec.h"
#include "model/document/VersionTag.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
int appendNoteText(CompositeItem& item, const std::u16string& text, const std::u16string& context)
{
    if (!item.contains("VersionTag"))
        item.addChild(std::make_unique<VersionTag>());
    auto& versionTag = item.getChildAs<CompositeItem>("VersionTag");

    if (item.getTag() == "Local%Note")
    {
        const std::u16string olderText = item.getText("Text");
        const std::u16string olderContext = item.getText("Context");
        const kvutils::GeoDateTime olderDate = versionTag.getDateTime("Date");
        std::u16string datePart;
        if (!olderDate.isNull())
            datePart = u"," + kvutils::fromUtf8(olderDate.formatShort());

        item.removeAll("Text");
        item.addChild(std::make_unique<TextItem>("Text", text + u"\n---------- [" + olderContext + datePart + u"]:\n" +
                                                             olderText));
    }
    else
    {
        item.removeAll("Text");
        if (!text.empty())
            item.addChild(std::make_unique<TextItem>("Text", text));
    }

    item.removeAll("Context");
    if (!context.empty())
        item.addChild(std::make_unique<TextItem>("Context", context));

    return VersionTag::bump(versionTag);
}
} // namespace kvdoc
