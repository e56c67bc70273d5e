#pragma once

#include <cstddef>
#include <string>

#ifndef TARNIL_PORTAL_DEFAULT_PORT
#error "TARNIL_PORTAL_DEFAULT_PORT must be set by the build"
#endif

namespace kvportal
{
/** How the emulator listens and checks. */
struct EmulatorOptions
{
    /** The port of the program's built-in portal base: the command line's default. */
    static constexpr int defaultPort = TARNIL_PORTAL_DEFAULT_PORT;

    /** Loopback only by default: the emulator is a test tool with test keys. */
    std::string host = "127.0.0.1";
    /** 0: an ephemeral port, chosen at start. */
    int port = 0;
    /** Every portal route lives under this prefix. */
    std::string prefix = "/portal";
    /** Overrides the world's partition name when not empty; the world's is "EMU1" unless it says otherwise. */
    std::string partition;
    /** Off: seals and signatures are taken without checking their values (to explore broken documents). */
    bool verifySignatures = true;
    /** The server's worker threads; a held request occupies one. At least 8. */
    int threads = 16;
    /** Larger request bodies get 413. */
    std::size_t maxBodyBytes = std::size_t(256) << 20;
    /** Serves the control endpoints under "/_emulator/", outside the prefix. */
    bool control = false;
    /** With both set: HTTPS with this certificate chain and key (PEM files). */
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};
} // namespace kvportal
