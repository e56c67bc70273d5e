#pragma once

namespace storetests
{
/**
    Installs the document schema, the item reader and the item writer once
    per process, as the service factory's constructor does. Tests of the
    stores and the explorer service call it before they read or write a
    document or start the portal emulator.
*/
void installDocumentModelOnce();
} // namespace storetests
