/*
 * Returns the sender names kept for a generation, and parses the text outside the lock only when
 * another generation, or none, is kept.
 */
#include "app/control/document/KeptSender.h"

sealedby::SenderNames KeptSender::of(unsigned forGeneration, const std::string& text)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (generation == forGeneration)
            return names;
    }
    auto read = sealedby::senderOf(text);
    std::lock_guard<std::mutex> guard(mutex);
    generation = forGeneration;
    names = read;
    return read;
}
