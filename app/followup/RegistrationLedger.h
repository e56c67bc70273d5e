#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/**
    The sealed documents whose registration is not in their file yet: sent to
    the portal and not answered, not sent at all (the sending ended before its
    whole body left), or answered with a registration that the file did not
    take (held here until it does). The portal hands a registration out for a
    seal, and gives the same one again when the same sealed file is sent
    again, so an entry left at quit is recovered by loading its file again.
    Any thread.
*/
class RegistrationLedger
{
public:
    struct Entry
    {
        juce::String path;
        /** The registered document the portal returned; empty while the answer has not come. */
        std::string registered;
        /** The last sending ended before its whole body left: the portal never had it. */
        bool notSent = false;
        /** The sealed text that was sent, to ask the portal again with; null when not kept. */
        std::shared_ptr<const std::string> sealed;
        /** The document as every line names it (sendoutcome::nameOf), taken when it was sent; may be empty. */
        juce::String name;
    };

    /**
        The sealed file at path, whose text is sealed, is on its way to the portal; name is the document's as the
        lines name it, taken from what was already read of it (a sealed text is never parsed again to name it).
    */
    void sent(const juce::String& path, std::shared_ptr<const std::string> sealed = nullptr,
              const juce::String& name = {});
    /** The sending of the file at path ended before its whole body left. */
    void notSent(const juce::String& path);
    /** The portal's registration for the file at path is held in memory: its file did not take it. */
    void held(const juce::String& path, const std::string& registered);
    /** The file at path holds its registration, or the portal refused it (nothing registered). */
    void settled(const juce::String& path);
    /** The entry of the file at path, when it has one. */
    std::optional<Entry> entryOf(const juce::String& path) const;
    /** Every entry, in the order of their paths. */
    std::vector<Entry> outstanding() const;

private:
    mutable std::mutex mutex;
    std::map<juce::String, Entry> entries;
};
