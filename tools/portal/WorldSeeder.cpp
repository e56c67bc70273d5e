#include "tools/portal/WorldSeeder.h"

#include "model/base/BinaryFile.h"
#include "model/base/ByteCodecs.h"
#include "model/base/Utf8Codec.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kvportal
{
WorldSeeder::WorldSeeder(const World& seededWorld, std::unique_ptr<SeedRegistrar> seedRegistrar)
    : world(seededWorld), registrar(std::move(seedRegistrar))
{
}

std::string WorldSeeder::fileNameOf(const SeedDocument& document)
{
    std::string name;
    for (const char byte : document.reference + "_" + document.subject)
    {
        const auto code = static_cast<unsigned char>(byte);
        const bool safe = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                          (code >= '0' && code <= '9') || code == ' ' || code == '-' || code == '_' || code == '.' ||
                          code >= 0x80;
        name += safe ? byte : '_';
    }
    if (name.empty() || name[0] == '.')
        name.insert(0, "DOC");
    return name + ".kvx";
}

std::string WorldSeeder::preSubmissionUidOf(const std::string& path)
{
    // The program hashes the file path's characters: hash = hash * 101 + c, modulo 2^64.
    std::uint64_t hash = 0;
    for (const char16_t unit : kvutils::fromUtf8(path))
        hash = hash * 101 + unit;
    return kvutils::toHex64(hash);
}

int WorldSeeder::seed(const std::string& homeDirectory)
{
    int count = 0;
    for (const SeedDocument& seed : world.documents)
    {
        try
        {
            const std::filesystem::path folder = std::filesystem::path(homeDirectory) / seed.from;
            const std::string file = (folder / fileNameOf(seed)).string();
            const std::string registered = registrar->registerDocument(seed, preSubmissionUidOf(file));
            if (!homeDirectory.empty())
            {
                std::error_code error;
                std::filesystem::create_directories(folder, error);
                const kvutils::FileReplacement written = kvutils::replaceFileWhole(file, registered);
                if (error || !written.succeeded())
                    throw std::runtime_error("cannot write " + file);
            }
            ++count;
        }
        catch (const std::exception& error)
        {
            throw std::runtime_error("seed document '" + seed.subject + "' failed: " + error.what());
        }
    }
    return count;
}
} // namespace kvportal
