#pragma once

#include "services/signer/SignatureChecker.h"

#include <mutex>
#include <optional>

/**
    The verdicts on the shown document's signatures and seal, kept with the
    document generation they were made for: a refresh that neither merges
    nor changes the text shows them instead of checking again. A merge or an
    open (another generation) makes them stale, and so does a read of the
    portal's directory after the one they rest on. Any thread.
*/
class KeptVerdicts
{
public:
    void keep(unsigned generation, const kvservice::DocumentVerdicts& verdicts);
    /** The verdicts of that generation while they rest on the directory read given; else none. */
    std::optional<kvservice::DocumentVerdicts> current(unsigned generation, unsigned directoryRead) const;
    /** Verdicts of that generation are kept and some of them are unchecked. */
    bool uncheckedFor(unsigned generation) const;

private:
    mutable std::mutex mutex;
    std::optional<unsigned> generation;
    kvservice::DocumentVerdicts verdicts;
};
