// The directory reader's verdict: one for the whole text, the same for each of its users, and stable when the
// entries it read are written again in another key order.
#include "services/directory/DirectoryRecordReader.h"
#include "services/directory/DirectoryTextReader.h"
#include "services/explorer/DirectoryEntryReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
enum class Verdict
{
    whole,
    spill,
    outOfRange
};

/** The verdict of read on text; any other failure escapes and ends the run. */
template <typename Read> Verdict verdictOf(const Read& read)
{
    try
    {
        read();
        return Verdict::whole;
    }
    catch (const kvservice::DirectorySpill&)
    {
        return Verdict::spill;
    }
    catch (const std::out_of_range&)
    {
        return Verdict::outOfRange;
    }
}

std::vector<kvservice::DirectoryRecord> recordsOf(const std::string& text, Verdict& verdict)
{
    std::vector<kvservice::DirectoryRecord> records;
    verdict = verdictOf(
        [&]
        {
            kvservice::readDirectoryRecords(text, [&records](const kvservice::DirectoryRecord& record)
                                            { records.push_back(record); });
        });
    return records;
}

/** The records as a portal would write them, each entry's keys in reverse. */
std::string writtenAgain(const std::vector<kvservice::DirectoryRecord>& records)
{
    std::string text;
    for (const auto& record : records)
        for (auto field = record.fields.rbegin(); field != record.fields.rend(); ++field)
            text += std::to_string(record.number) + "." + field->first + "=" + field->second + "\n";
    return text;
}

bool sameRecords(const std::vector<kvservice::DirectoryRecord>& left,
                 const std::vector<kvservice::DirectoryRecord>& right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t index = 0; index < left.size(); ++index)
    {
        auto leftFields = left[index].fields;
        auto rightFields = right[index].fields;
        std::sort(leftFields.begin(), leftFields.end());
        std::sort(rightFields.begin(), rightFields.end());
        if (left[index].number != right[index].number || leftFields != rightFields)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Verdict verdict = Verdict::whole;
    const auto records = recordsOf(text, verdict);
    // A read that fails as a whole hands over nobody.
    if (verdict != Verdict::whole && !records.empty())
        std::abort();

    // Each user of the reader gives the same verdict, and takes nobody from a read that failed.
    kvservice::DirectoryTextReader::Directory directory;
    kvservice::DirectoryEntryReader::Entries entries;
    if (verdictOf([&] { kvservice::DirectoryTextReader::read(text, directory); }) != verdict ||
        verdictOf([&] { kvservice::DirectoryEntryReader::read(text, entries); }) != verdict)
        std::abort();
    if (verdict != Verdict::whole && (!directory.empty() || !entries.empty()))
        std::abort();
    if (entries.size() > records.size())
        std::abort();

    std::int64_t previous = 0;
    for (const auto& record : records)
    {
        // Entries grow, each key once, and every banner is one of 16 bytes.
        if (record.number <= previous)
            std::abort();
        previous = record.number;
        std::set<std::string> keys;
        for (const auto& [key, value] : record.fields)
        {
            if (!keys.insert(key).second)
                std::abort();
            if (key == "BANNER" && !value.empty() && !kvservice::directoryBannerBytes(value).has_value())
                std::abort();
        }
    }

    // What was read, written again with the keys in another order, reads whole and the same.
    Verdict again = Verdict::whole;
    if (!sameRecords(records, recordsOf(writtenAgain(records), again)) || again != Verdict::whole)
        std::abort();
    return 0;
}
