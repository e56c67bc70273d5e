#pragma once

namespace kvportal
{
/**
    Installs what the service factory installs for the document model: the
    built document schema as the process-wide schema, and the item reader
    and writer. Call it once, before the emulator starts; never while it
    serves, since the schema is replaced under every reader.
*/
void installDocumentModel();
} // namespace kvportal
