#pragma once

#include <map>
#include <string>

namespace kvutils
{
/** Lower-cases text in place with towlower and returns a copy of the result. */
std::u16string toLower(std::u16string& text);

/** Lower-cases text in place byte by byte with tolower and returns a copy of the result. */
std::string toLower(std::string& text);

/**
    printf-style formatting in the current locale; the result holds at most
    4999 characters (longer output is cut). The format must be a constant of
    the program: outside text is only ever an argument.
*/
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/** A one-line copy: every LF becomes '~' and every CR '?'. */
std::string flattenForMessage(const std::string& text);

/**
    Copies the characters from pos up to the next LF into line, dropping
    every CR; returns the position after that LF, the text's length when no
    LF follows, or -1 (line empty) when pos is at or past the end.
*/
int getLine(const std::string& text, unsigned pos, std::string& line);

/**
    Fills out from "key = value" or "key: value" lines of text; '#' starts a
    comment line, other lines are skipped, and the first occurrence of a key
    wins.
*/
void parseKeyValueText(std::map<std::string, std::string>& out, const std::string& text);
} // namespace kvutils
