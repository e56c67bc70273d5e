#pragma once

namespace kvservice
{
/**
    Installs the item reader, the item writer and the document schema that
    the service factory installs, each only where none is installed yet,
    once per process. Every parser calls it on construction, so a program
    that uses the document library without the factory can parse at once;
    what the factory or a test installed stays.
*/
void installDefaultItemFormat();
} // namespace kvservice
