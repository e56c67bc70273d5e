#include "tools/portal/DirectoryText.h"

#include "model/base/ByteCodecs.h"

namespace kvportal
{
namespace
{
// A value is one line without surrounding blanks, or the program would read another value.
std::string oneLine(const std::string& value)
{
    std::string line;
    for (const char byte : value)
        line += byte == '\n' || byte == '\r' ? ' ' : byte;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}
} // namespace

std::string directoryText(const World& world)
{
    std::string text = "# Kavro directory (emulator), " + std::to_string(world.persons.size()) + " persons\n";
    int number = 0;
    for (const WorldPerson& person : world.persons)
    {
        const std::string prefix = std::to_string(++number) + ".";
        const auto line = [&text, &prefix](const char* key, const std::string& value)
        {
            const std::string clean = oneLine(value);
            if (!clean.empty())
                text += prefix + key + "=" + clean + "\n";
        };
        const bool natural = person.type == 2;
        line("TYPE", natural ? "2" : "1");
        if (natural)
        {
            line("CIVILITY", person.civility);
            line("FIRST_NAME", person.firstName);
        }
        line("SURNAME", person.surname);
        line("SUFFIX", person.suffix);
        line("ALIAS", person.alias);
        line("BANNER", person.bannerText());
        line("ADDRESS1", person.bannerText());
        line("FUNCTION", person.function);
        line("DIVISION", person.division);
        line("FOR", person.forWhom);
        line("PUB_KEY_CERT", kvutils::base64Encode(person.certificateDer));
    }
    return text;
}
} // namespace kvportal
