#pragma once

namespace kvutils
{
/**
    Keeps the process's memory (decrypted content, keys, PINs) out of core
    files and away from other processes of the user: the process becomes
    non-dumpable, which also bars attaching to it. Called first thing at the
    start of every program that handles them. False when the system refused.
*/
bool forbidCoreDumps();
} // namespace kvutils
