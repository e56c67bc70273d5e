/*
 * Pure string and date tests the action dispatch applies to what it receives. A JSON message is
 * reduced to one key and its value, and a command's argument to a bare path. Drops, envelope
 * fields, ask-again ids and dates are tested with no state shared, so each call stands alone.
 */
#include "app/control/common/DispatchRules.h"

#include "app/control/common/ActionMessage.h"

namespace dispatchrules
{
ParsedMessage parseMessage(const juce::String& message)
{
    ParsedMessage parsed;
    juce::var json;
    if (juce::JSON::parse(message, json).failed())
        return parsed;
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return parsed;
    const std::pair<const char*, MessageKey> keys[] = { { "INIT", MessageKey::init },
                                                        { "QUERY", MessageKey::query },
                                                        { "COMMAND", MessageKey::command },
                                                        { "CLICK", MessageKey::click } };
    // The order of this table decides, not the order in the JSON: {"CLICK":"a","INIT":"b"} gives
    // init with value "b".
    for (const auto& [name, key] : keys)
    {
        if (object->hasProperty(name))
        {
            parsed.key = key;
            parsed.value = object->getProperty(name).toString();
            return parsed;
        }
    }
    return parsed;
}

juce::String commandPath(const juce::String& value)
{
    auto path = value.trim();
    // Only one matching outer pair comes off: "a.pdf" in double quotes becomes a.pdf, while a
    // double quote closed by a single one stays whole, as does a lone quote of length one.
    if (path.length() >= 2 && ((path.startsWithChar('"') && path.endsWithChar('"')) ||
                               (path.startsWithChar('\'') && path.endsWithChar('\''))))
        path = path.substring(1, path.length() - 1);
    return path;
}

bool acceptsDrop(const juce::String& path)
{
    if (path.isEmpty())
        return false;
    static const char* const refused[] = { ".COM", ".EXE", ".BAT", ".PS1", ".DLL", ".JS",
                                           ".JSE", ".INF", ".MSI", ".WSH", ".WS" };
    const auto upper = path.toUpperCase();
    // Only endings count, after upper-casing: C:\Setup.exe is refused, a file named exe.pdf is
    // not.
    for (const auto* ending : refused)
        if (upper.endsWith(ending))
            return false;
    return true;
}

bool isFieldSet(const juce::String& text)
{
    return text.isNotEmpty() && !text.startsWith("...");
}

juce::String askedAgainUid(const juce::String& id)
{
    static const juce::String ask = juce::String(actionmessage::askAgainId) + "(";
    if (!id.startsWith(ask) || !id.endsWith(")"))
        return {};
    // For askAgainId followed by "(42)" this yields 42; empty brackets yield empty, the same as no
    // match.
    return id.substring(ask.length(), id.length() - 1);
}

bool isNullDate(const kvutils::GeoDateTime& date)
{
    return date.year == 0 && date.month == 0 && date.day == 0 && date.hour == 0 && date.minute == 0 &&
           date.second == 0 && date.tzOffsetMinutes == 0;
}
} // namespace dispatchrules
