#pragma once

#include "tools/portal/World.h"

#include <string>

namespace kvportal
{
/**
    A world on disk, as "kavro-portal world" makes it and "serve" reads it:

    - "world.json": persons and seed documents, no keys (content files
      copied to "content/");
    - "group.key.pem" (mode 0600) and "group.cert.der";
    - "cards/<person>.card.json" (mode 0600: a card holds its private key);
    - "world.lock.json": banners, certificates, public keys, serials;
    - "tls/": a CA of the world's own ("ca.cert.pem", "ca.key.pem") and the
      server certificate chain and key it issued for 127.0.0.1
      ("server.cert.pem", "server.key.pem"), for serve --tls;
    - "state/" and "home/<person>/", the working folders.
*/
class WorldDirectory
{
public:
    /** Writes the world; an existing world is refused (std::runtime_error) unless force. */
    static void write(const World& world, const std::string& directory, bool force);

    /** Reads a world written by write; std::runtime_error says what is missing or inconsistent. */
    static World read(const std::string& directory);

    /** The spec of a world (its persons without keys, its documents). */
    static WorldSpec specOf(const World& world);
};
} // namespace kvportal
