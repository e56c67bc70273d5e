// The local journal and the note of a document.
#include "model/document/Tarnil.h"

#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "model/document/NoteText.h"
#include "model/document/Token.h"
#include "model/document/VersionTag.h"
#include "model/items/BinaryItem.h"
#include "model/items/DateTimeItem.h"
#include "model/items/IntegerItem.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
int Tarnil::addJournalRecord(const std::u16string& context, const std::u16string& action)
{
    kvutils::GeoDateTime now;
    now.setNow();
    return addJournalRecord(now, context, action);
}

int Tarnil::addJournalRecord(const kvutils::GeoDateTime& at, const std::u16string& context,
                             const std::u16string& action)
{
    if (!contains("Local%Journal"))
    {
        auto journal = std::make_unique<CompositeItem>("Local%Journal");
        journal->addChild(std::make_unique<VersionTag>());
        addChild(std::move(journal));
    }
    auto& journal = getChildAs<CompositeItem>("Local%Journal");
    // Raises keCorruptedDocument 112 for a journal without its stamp, before anything is added.
    auto& versionTag = journal.getChildAs<CompositeItem>("VersionTag");
    if (!journal.contains("Log"))
        journal.addChild(std::make_unique<CompositeItem>("Log"));
    auto& log = journal.getChildAs<CompositeItem>("Log");

    const int number = static_cast<int>(log.getChildren().size()) + 1;
    auto record = std::make_unique<CompositeItem>(kvutils::format("Record%%%04d", number));

    if (at.isNull())
        record->addChild(std::make_unique<DateTimeItem>("At"));
    else
        record->addChild(std::make_unique<DateTimeItem>(at));
    if (!context.empty())
        record->addChild(std::make_unique<TextItem>("Context", context));
    record->addChild(std::make_unique<TextItem>("Action", action));
    // The version on which the record was made: the journal's stamp before this record moves it.
    record->addChild(std::make_unique<BinaryItem>("OnMarker", versionTag.getBinary("Marker"), ByteRepresentation_Hex));
    record->addChild(std::make_unique<IntegerItem>("OnVersion", versionTag.getInteger("Version")));
    log.addChild(std::move(record));

    VersionTag::bump(versionTag);
    return number;
}

int Tarnil::addNote(const std::u16string& text, const std::u16string& context)
{
    // A new note starts empty, so its first entry is held once.
    if (!contains("Local%Note"))
        addChild(std::make_unique<Token>("Local%Note", u"", u"", u"*", nullptr, 0));
    return appendNoteText(getChildAs<CompositeItem>("Local%Note"), text, context);
}
} // namespace kvdoc
