#pragma once

#include "tools/portal/SeedRegistrar.h"
#include "tools/portal/World.h"

#include <memory>
#include <string>

namespace kvportal
{
/**
    Registers a world's seed documents with a running emulator the way
    their senders would: each sender's software holder creates the document
    (inviting itself when it signs), adds the addressees, signs, seals and
    transmits it, through the registrar given. The sender's registered file
    (the sealed document with the portal's journal and notice) is written
    to "<home>/<sender>/<reference>_<subject>.kvx" when a home folder is
    given; its pre-submission id is derived from that path, as the program
    derives it.
*/
class WorldSeeder
{
public:
    WorldSeeder(const World& world, std::unique_ptr<SeedRegistrar> registrar);

    /** Seeds every document; returns how many. Throws std::runtime_error naming the document that failed. */
    int seed(const std::string& homeDirectory);

    /** The file name of a seed document: "<reference>_<subject>.kvx", with only safe characters. */
    static std::string fileNameOf(const SeedDocument& document);

    /** The pre-submission id the program derives from a document file's path (16 hexadecimal digits). */
    static std::string preSubmissionUidOf(const std::string& path);

private:
    const World& world;
    std::unique_ptr<SeedRegistrar> registrar;
};
} // namespace kvportal
