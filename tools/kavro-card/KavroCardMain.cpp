// kavro-card: makes an emulated card's image for a holder.

#include "model/base/BinaryFile.h"
#include "model/base/CoreDumps.h"
#include "platform/cardkit/CardImage.h"
#include "tools/kavro-card/CardImageMaker.h"
#include "tools/kavro-card/GroupIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

using namespace kvcardkit;

namespace
{
// Printed on stdout for --help, and on stderr after any UsageError.
const char* const usageText =
    "usage: kavro-card --out IMAGE.json --first-name NAME --surname NAME [options]\n"
    "\n"
    "holder:\n"
    "  --user-id A.B.C.D.E        dotted user id (default 8.0.0.0.1)\n"
    "  --prefix XXXX:XXXX         banner prefix (default FEA0:0000)\n"
    "  --country N                numeric country code (default 250)\n"
    "  --cp N                     banner CP value (default 0)\n"
    "  --civility, --second-name, --third-name, --surname-extension, --suffix, --alias TEXT\n"
    "  --identification-number N  (default: the user id in decimal)\n"
    "  --identification-qualifier TEXT (default NATIONAL ID)\n"
    "  --mn TEXT, --notify1 TEXT, --notify2 TEXT, --notify3 TEXT\n"
    "  --created YYYYMMDD         record date (default today); valid one year\n"
    "card:\n"
    "  --group-cert FILE          the authentication group's certificate (DER or PEM) for data-store key 0;\n"
    "                             without it a group key pair is made and written beside the image as\n"
    "                             group.key.pem and group.cert.der\n"
    "  --group-name CN            common name of a group made here\n"
    "  --registration active|initialised|none   (default active)\n"
    "  --tries N                  fingerprint tries (default 5, at most 15)\n"
    "  --finger enrolled|other|none   what the emulated reader presents (default enrolled)\n"
    "  --finger-after-polls N, --finger-after-ms N   when it presents it\n"
    "  --t1                       a card that speaks T=1 only\n"
    "  --chip-serial XXXXXXXX     chip serial in the production data (default random)\n"
    "  --force                    overwrite existing files\n";

// Separates command-line mistakes, which main answers with the usage text and exit status 2, from
// other failures, which give exit status 1.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

bool exists(const std::string& path)
{
    struct stat status
    {
    };
    // Any successful stat counts, whatever kind of file the path names.
    return ::stat(path.c_str(), &status) == 0;
}

// Reads the whole file in binary mode, so a DER certificate's bytes come through untranslated.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file is replaced whole with the given permission bits; on failure the result's error field
// holds the errno value reported here.
void writeFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    const kvutils::FileReplacement written = kvutils::replaceFileWhole(path, bytes, mode);
    if (!written.succeeded())
        throw std::runtime_error("cannot write '" + path + "': " + std::strerror(written.error));
}

// Examples: "card.json" gives ".", "/card.json" gives "/" and "out/card.json" gives "out"; the
// group files are then placed beside the image.
std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Accepts plain decimal digits only, with no sign or blanks. Ten digits at most keeps std::stoull
// within 64 bits, so the comparison with maximum decides: --tries 15 passes and --tries 16 is
// refused.
uint32_t number(const std::string& option, const std::string& text, uint32_t maximum)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) > maximum)
        throw UsageError(option + " needs a number from 0 to " + std::to_string(maximum));
    return static_cast<uint32_t>(std::stoull(text));
}

int run(int argc, char** argv)
{
    HolderDetails holder;
    CardOptions options;
    holder.userId = "8.0.0.0.1";
    std::string out;
    std::string groupCertificatePath;
    std::string groupName = GroupIdentity::defaultCommonName;
    bool force = false;

    // Options that take the next argument as their value, each with the action that stores it; a
    // repeated option overwrites the earlier value. Numeric and enumerated values are checked here
    // and throw UsageError, while texts are stored as given.
    const std::map<std::string, std::function<void(const std::string&)>> valued = {
        { "--out", [&](const std::string& v) { out = v; } },
        { "--first-name", [&](const std::string& v) { holder.firstName = v; } },
        { "--surname", [&](const std::string& v) { holder.surname = v; } },
        { "--user-id", [&](const std::string& v) { holder.userId = v; } },
        { "--prefix", [&](const std::string& v) { holder.prefix = v; } },
        { "--country", [&](const std::string& v) { holder.countryCode = number("--country", v, 0xFFFFFFFFu); } },
        { "--cp", [&](const std::string& v) { holder.cp = number("--cp", v, 0xFFFFFF); } },
        { "--civility", [&](const std::string& v) { holder.civility = v; } },
        { "--second-name", [&](const std::string& v) { holder.secondName = v; } },
        { "--third-name", [&](const std::string& v) { holder.thirdName = v; } },
        { "--surname-extension", [&](const std::string& v) { holder.surnameExtension = v; } },
        { "--suffix", [&](const std::string& v) { holder.suffix = v; } },
        { "--alias", [&](const std::string& v) { holder.alias = v; } },
        { "--identification-number", [&](const std::string& v) { holder.identificationNumber = v; } },
        { "--identification-qualifier", [&](const std::string& v) { holder.identificationQualifier = v; } },
        { "--mn", [&](const std::string& v) { holder.mn = v; } },
        { "--notify1", [&](const std::string& v) { holder.notify1 = v; } },
        { "--notify2", [&](const std::string& v) { holder.notify2 = v; } },
        { "--notify3", [&](const std::string& v) { holder.notify3 = v; } },
        { "--created", [&](const std::string& v) { holder.created = v; } },
        { "--group-cert", [&](const std::string& v) { groupCertificatePath = v; } },
        { "--group-name", [&](const std::string& v) { groupName = v; } },
        { "--registration",
          [&](const std::string& v)
          {
              // Spellings must match exactly; any other value is a usage error.
              if (v == "active")
                  options.registration = Registration::active;
              else if (v == "initialised")
                  options.registration = Registration::initialised;
              else if (v == "none")
                  options.registration = Registration::none;
              else
                  throw UsageError("--registration is active, initialised or none");
          } },
        { "--tries", [&](const std::string& v) { options.tryLimit = static_cast<int>(number("--tries", v, 15)); } },
        { "--finger",
          [&](const std::string& v)
          {
              if (v == "enrolled")
                  options.reader.finger = PresentedFinger::enrolled;
              else if (v == "other")
                  options.reader.finger = PresentedFinger::other;
              else if (v == "none")
                  options.reader.finger = PresentedFinger::none;
              else
                  throw UsageError("--finger is enrolled, other or none");
          } },
        { "--finger-after-polls", [&](const std::string& v)
          { options.reader.afterPolls = static_cast<int>(number("--finger-after-polls", v, 1000000)); } },
        { "--finger-after-ms", [&](const std::string& v)
          { options.reader.afterMilliseconds = static_cast<int>(number("--finger-after-ms", v, 3600000)); } },
        { "--chip-serial", [&](const std::string& v) { options.chipSerial = v; } },
    };

    // --help ends parsing at once, even after other options, and any unrecognised word, including
    // a stray value, is an error.
    for (int index = 1; index < argc; ++index)
    {
        const std::string option = argv[index];
        if (option == "--help" || option == "-h")
        {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (option == "--force")
            force = true;
        else if (option == "--t1")
            options.t1Only = true;
        else if (auto handler = valued.find(option); handler != valued.end())
        {
            // A valued option given as the last argument has nothing to take.
            if (index + 1 >= argc)
                throw UsageError(option + " needs a value");
            handler->second(argv[++index]);
        }
        else
            throw UsageError("unknown option " + option);
    }
    // --out is the only option the parser itself insists on.
    if (out.empty())
        throw UsageError("--out is required");

    // Without --group-cert a new group key pair is generated; with it only the certificate is
    // known, so no group files are written.
    const bool makeGroup = groupCertificatePath.empty();
    const GroupIdentity group =
        makeGroup ? GroupIdentity::make(groupName) : GroupIdentity::fromCertificate(readFile(groupCertificatePath));
    MadeCard made;
    // A std::invalid_argument from making the image means a holder detail or option was refused,
    // so it becomes a usage error; other exceptions pass on and give exit status 1.
    try
    {
        made = CardImageMaker::make(holder, group, options);
    }
    catch (const std::invalid_argument& error)
    {
        throw UsageError(error.what());
    }

    const std::string groupKeyPath = directoryOf(out) + "/group.key.pem";
    const std::string groupCertificateOut = directoryOf(out) + "/group.cert.der";
    // Every check runs before any file is written, so a refused run writes nothing. With a given
    // group only the image path is checked, as it is the only file that will be written.
    if (!force)
    {
        for (const std::string& path : { out, groupKeyPath, groupCertificateOut })
            if ((path == out || makeGroup) && exists(path))
                throw std::runtime_error("'" + path + "' exists; pass --force to replace it" +
                                         (path == out ? "" : ", or --group-cert to use that group"));
    }
    if (makeGroup)
    {
        // The private key is readable by its owner alone (0600), while the certificate is also
        // readable by everyone (0644).
        writeFile(groupKeyPath, group.privateKeyPem(), S_IRUSR | S_IWUSR);
        writeFile(groupCertificateOut, group.certificateDer(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }
    // The image is written after the group files.
    made.image.save(out);

    std::printf("card image   %s\n", out.c_str());
    std::printf("user id      %s\n", made.cardUserId.c_str());
    std::printf("banner       %s\n", made.bannerText.c_str());
    std::printf("serial       %s\n", made.serialNumber.c_str());
    // The temporary string lives until the end of the printf call, so its c_str stays valid while
    // printf uses it.
    std::printf("group        %s%s\n", group.commonName().c_str(),
                makeGroup ? (" (key " + groupKeyPath + ", certificate " + groupCertificateOut + ")").c_str() : "");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Called first, before any group key exists in memory.
    kvutils::forbidCoreDumps();
    try
    {
        return run(argc, argv);
    }
    catch (const UsageError& error)
    {
        // Exit status 2 with the usage text for command-line mistakes, 1 for any other failure,
        // and 0 from run on success.
        std::fprintf(stderr, "kavro-card: %s\n\n%s", error.what(), usageText);
        return 2;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "kavro-card: %s\n", error.what());
        return 1;
    }
}
