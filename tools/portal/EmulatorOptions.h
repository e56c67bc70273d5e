#pragma once

#include <cstddef>
#include <string>

#ifndef TARNIL_PORTAL_DEFAULT_PORT
#error "TARNIL_PORTAL_DEFAULT_PORT must be set by the build"
#endif

namespace kvportal
{
/** How strict mode frames a reply on the wire: each way the program must read. */
enum class ReplyFraming
{
    /** Each reply in the next way of the four below, in turn. */
    rotate,
    /** HTTP/1.1 with Content-Length. */
    contentLength,
    /** HTTP/1.1, Transfer-Encoding: chunked, in chunks of uneven sizes. */
    chunked,
    /** HTTP/1.1 with no length: the body ends when the connection closes (Connection: close). */
    closeDelimited,
    /** An HTTP/1.0 status line, no length, the connection closed after the body. */
    http10
};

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
    /**
        Strict: routes on the request path byte for byte as the program
        must send it (no percent-decoding: "%3A" is not ':'), lays out
        replies with line breaks and '|' between items, and frames them on
        the wire as framing says, through a relay in front of the server.
        Plain HTTP only.
    */
    bool strict = false;
    ReplyFraming framing = ReplyFraming::rotate;
    /** With both set: HTTPS with this certificate chain and key (PEM files). */
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
};
} // namespace kvportal
