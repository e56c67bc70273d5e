#pragma once

#include <string>

namespace kvdoc
{
/**
    A tag pattern told apart once (plain tag, tag characters with "\d+"
    runs, or a regular expression) and then tried on many tags; answers as
    fitsDigitRunPattern or the regex would. The pattern text must outlive it.
*/
class TagPattern
{
public:
    explicit TagPattern(const std::string& pattern);

    /** True when the whole tag fits the pattern. */
    bool fits(const std::string& tag) const;

private:
    enum class Kind
    {
        plain,
        digitRuns,
        regex
    };

    const std::string* text;
    Kind kind;
};
} // namespace kvdoc
