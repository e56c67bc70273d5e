#pragma once

#include "services/values/DirectoryEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvservice
{
/**
    A job on documents as a work command names it: what to do (a
    kvdoc::DocumentAction number), how to treat source and result (a
    kvdoc::WorkMode number), the language, the paths, the files and persons
    concerned and free notes. Its stored form is the children of a "KXC"
    composite in the item byte format; the explorer service writes it and
    the signer service reads it. A plain value: it owns its texts and lists.
*/
struct WorkCommand
{
    /** 1 Create, 2 Accept, 3 Refuse, 4 Open, 5 Send, 6 Invite; 0 unknown. */
    std::int32_t verb = 0;
    std::vector<std::shared_ptr<std::u16string>> fileIds;
    std::vector<std::shared_ptr<kvinterfaces::DirectoryEntry>> directoryEntries;
    std::u16string sourcePath;
    std::u16string targetPath;
    std::u16string culture = u"en";
    std::u16string notes;
    /** 1 DeleteSourceProduceTarget, 2 KeepSourceProduceTarget, 3 EditInPlace; 0 unknown. */
    std::int32_t workMode = 0;
};
} // namespace kvservice
