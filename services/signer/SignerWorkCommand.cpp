// Reading a work command: the "KXC" record that names a job on documents.
#include "services/signer/SignerSupportService.h"

#include "model/items/TextItem.h"
#include "model/persons/DirectoryEntryItem.h"
#include "services/signer/SignerWorkingTree.h"

namespace kvservice
{
WorkCommand SignerSupportService::readWorkCommand(const std::string& bytes)
{
    // Reads the bytes as the children of a "KXC" composite; its fields below are copied out as
    // plain values.
    kvdoc::CompositeItem command("KXC");
    command.setValueBytes(bytes);

    WorkCommand record;
    // Verb and work mode are the first digit of their texts, so "4" gives 4 (Open), and an empty
    // text gives 0.
    record.verb = enumerationValue(command.getText("Verb"));
    record.workMode = enumerationValue(command.getText("WorkMode"));
    // This assignment always replaces the u"en" default with whatever the command holds.
    record.culture = command.getText("Culture");
    record.sourcePath = command.getText("SourcePath");
    record.targetPath = command.getText("TargetPath");
    record.notes = command.getText("Notes");

    kvdoc::PositionPair found;
    // A FileId child that is not a text item is skipped; the others keep their order.
    if (command.selectAll(found, "/Files/FileId") > 0)
    {
        for (auto position = found.first; position != found.second; ++position)
        {
            if (const auto* fileId = dynamic_cast<const kvdoc::TextItem*>(position->second.get()))
                record.fileIds.push_back(std::make_shared<std::u16string>(fileId->value));
        }
    }
    if (command.selectAll(found, "/DirectoryEntries/DirectoryEntry") > 0)
    {
        for (auto position = found.first; position != found.second; ++position)
        {
            // Entries that do not match as composites are skipped; each one kept becomes a
            // directory entry value.
            if (const kvdoc::CompositeItem* entry = kvdoc::matchAsComposite(position))
                record.directoryEntries.push_back(kvdoc::DirectoryEntryItem::toDirectoryEntry(*entry));
        }
    }
    return record;
}
} // namespace kvservice
