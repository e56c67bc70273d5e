#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace controllertest
{
/** Every text a line shows, each change once, as the message loop runs. */
class LineHistory : public juce::Timer
{
public:
    LineHistory() = default;
    explicit LineHistory(std::function<juce::String()> readLine) { follow(std::move(readLine)); }
    ~LineHistory() override { stopTimer(); }

    void follow(std::function<juce::String()> readLine)
    {
        read = std::move(readLine);
        startTimer(5);
    }

    void timerCallback() override
    {
        const auto line = read();
        if (lines.isEmpty() || lines[lines.size() - 1] != line)
            lines.add(line);
    }

    /** Whether any line so far, the one shown now included, held the words. */
    bool said(const juce::String& words)
    {
        timerCallback();
        for (const auto& line : lines)
            if (line.contains(words))
                return true;
        return false;
    }

    juce::StringArray lines;

private:
    std::function<juce::String()> read;
};
} // namespace controllertest
