#pragma once

#include "app/control/gate/SealedBy.h"

#include <mutex>
#include <optional>
#include <string>

/**
    Whom the shown document's text names as its sender, read once per
    document generation: the reading parses the whole text, which a refresh
    that neither merges nor changes it must not do at every tick. A
    generation's text never changes, so its names stay true. Any thread.
*/
class KeptSender
{
public:
    /** The names in the text of that generation, read now only if they are not kept. */
    sealedby::SenderNames of(unsigned generation, const std::string& text);

private:
    std::mutex mutex;
    std::optional<unsigned> generation;
    sealedby::SenderNames names;
};
