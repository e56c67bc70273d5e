#pragma once

#include "tools/portal/PortalState.h"

#include <string>

namespace kvportal
{
/**
    The emulator's state on disk, in a state directory: "state.json" (stores,
    documents, copies, statuses, counters) and, per document,
    "documents/<SubmissionUID>/" with "sealed.kvx", "journal.item", each
    copy's "notice-NNNNN.item" and "invitation-NNNNN.item", and the
    registered signatures "signature-N.item". No key is stored. Every file
    goes to a temporary file, is flushed to disk and renamed into place.

    Accounts are not stored: they come from the world, and a copy names its
    holder by user id.
*/
class StateStore
{
public:
    /** Writes the whole state; throws std::runtime_error naming the file that failed. */
    static void save(const PortalState& state, const std::string& directory);

    /**
        Reads a state written by save into state's documents and counter
        (the accounts stay). A directory without "state.json" is an empty
        state. Throws std::runtime_error for a state that cannot be read.
    */
    static void load(PortalState& state, const std::string& directory);

    /** True when the directory holds a saved state. */
    static bool exists(const std::string& directory);

    /** The state as JSON text (documents, copies, statuses; no item bytes), as the control endpoint shows it. */
    static std::string describe(const PortalState& state);
};
} // namespace kvportal
