/*
 * Finds, by matching tokens rather than parsing, every text key that a C++ source hands to a
 * translating call. tokenize turns the text into identifiers, string literals and one-character
 * punctuation. FileScanner::scan walks those tokens. It takes av_ and tab_ literals and
 * single-literal calls directly, and sends any other argument to resolve. resolve, functionBody,
 * named, declaration, rangeFor and parameter call one another recursively over one token vector,
 * sharing a found set of keys and a visited set of token indices that keeps a body, initializer or
 * argument from being read twice. scanFolders runs one FileScanner per file into a single
 * ScanResult.
 */
#pragma once

// Reads the program's sources and collects the text keys that the code hands to
// the translation function: literal arguments, the literals behind a name or a
// function that a call translates, the literals that callers pass to a
// parameter that gets translated, and the action and tab ids.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace textkeys
{
// A literal's value is its decoded text without quotes. Punctuation is always one character, so
// "::" arrives as two ":" tokens.
struct Token
{
    enum Kind
    {
        identifier,
        text,
        punctuation
    };
    Kind kind;
    std::string value;
    // The line on which the token starts, counted from 1. A literal joined from several pieces
    // keeps the first piece's line.
    int line;
};

/** A translating call whose keys no rule could find: it needs a rule or literal keys. */
struct UnresolvedSite
{
    std::string file;
    int line;
    // The call's argument tokens joined without spaces, such as mystery() or ids[k].
    std::string argument;
};

struct ScanResult
{
    std::map<std::string, std::string> keys; // key -> the first "file:line" that translates it
    std::vector<UnresolvedSite> unresolved;
};

// The character after a backslash: n, r and t become control characters, and any other character
// stands for itself, so an escaped quote gives a quote.
inline std::string decodeEscape(char c)
{
    switch (c)
    {
    case 'n':
        return "\n";
    case 'r':
        return "\r";
    case 't':
        return "\t";
    default:
        return std::string(1, c);
    }
}

/** C++ tokens without comments and preprocessor lines; adjacent string literals are joined. */
inline std::vector<Token> tokenize(const std::string& source)
{
    std::vector<Token> tokens;
    int line = 1;
    // Stays true until a line's first non-space character, so only a # that opens a line starts a
    // directive.
    bool lineStart = true;
    for (std::size_t i = 0; i < source.size();)
    {
        const char c = source[i];
        if (c == '\n')
        {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (lineStart && c == '#')
        {
            // Stops at the first newline not preceded by a backslash, so a continued directive is
            // dropped whole. That newline is left for the next round to count.
            while (i < source.size() && !(source[i] == '\n' && source[i - 1] != '\\'))
                ++i;
            continue;
        }
        lineStart = false;
        if (source.compare(i, 2, "//") == 0)
        {
            while (i < source.size() && source[i] != '\n')
                ++i;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0)
        {
            const auto end = source.find("*/", i + 2);
            // Counts the comment's newlines so later tokens keep their true lines. An unterminated
            // comment runs to the end of the source.
            for (auto k = i; k < std::min(end, source.size()); ++k)
                line += source[k] == '\n' ? 1 : 0;
            i = end == std::string::npos ? source.size() : end + 2;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            std::string value;
            std::size_t k = i + 1;
            // A backslash before the closing quote keeps that quote inside the literal. A literal
            // left open runs to the end of the source.
            for (; k < source.size() && source[k] != c; ++k)
            {
                if (source[k] == '\\' && k + 1 < source.size())
                    value += decodeEscape(source[++k]);
                else
                    value += source[k];
            }
            i = k + 1;
            // Character literals are consumed but give no token, so they can never become keys.
            if (c == '\'')
                continue;
            // A literal right after another literal is appended to it: "Tip " "joined" becomes the
            // single token Tip joined. Comments between the two give no token, so they do not stop
            // the join.
            if (!tokens.empty() && tokens.back().kind == Token::text)
                tokens.back().value += value;
            else
                tokens.push_back({ Token::text, value, line });
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            std::size_t k = i;
            while (k < source.size() && (std::isalnum(static_cast<unsigned char>(source[k])) || source[k] == '_'))
                ++k;
            tokens.push_back({ Token::identifier, source.substr(i, k - i), line });
            i = k;
            // A prefixed literal such as u8"..." keeps its text.
            if (i < source.size() && source[i] == '"' && tokens.back().value.size() <= 2)
                tokens.pop_back();
            continue;
        }
        tokens.push_back({ Token::punctuation, std::string(1, c), line });
        ++i;
    }
    return tokens;
}

class FileScanner
{
public:
    FileScanner(std::string fileName, const std::string& source) : file(std::move(fileName)), tokens(tokenize(source))
    {
    }

    void scan(ScanResult& result)
    {
        // A call is one of these names followed by "(", not reached through a dot, and not
        // preceded by an identifier other than return.
        static const std::set<std::string> translators = { "TRANS", "translate", "NEEDS_TRANS", "translateSignerText" };
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            const auto& token = tokens[i];
            // Any literal starting with av_ or tab_ is an id key wherever it stands. emplace keeps
            // the first site when a key repeats.
            if (token.kind == Token::text && (token.value.rfind("av_", 0) == 0 || token.value.rfind("tab_", 0) == 0))
                result.keys.emplace(token.value, where(token));
            const bool call = token.kind == Token::identifier && translators.count(token.value) > 0 &&
                              isPunct(i + 1, "(") && !isPunct(i - 1, ".") && !isDeclaration(i);
            if (!call)
                continue;
            const auto end = matching(i + 1);
            // The plain case TRANS ( "x" ): the literal at i+2 and the close at i+3 give the key
            // without any search.
            if (end == i + 3 && tokens[i + 2].kind == Token::text)
            {
                result.keys.emplace(tokens[i + 2].value, where(token));
                continue;
            }
            std::set<std::string> found;
            // Token indices already read, so names or functions that refer to each other cannot
            // recurse forever.
            std::set<std::size_t> visited;
            resolve(i + 2, end, found, visited);
            if (found.empty())
                result.unresolved.push_back({ file, token.line, spell(i + 2, end) });
            for (const auto& key : found)
                result.keys.emplace(key, where(token));
        }
    }

private:
    std::string where(const Token& token) const { return file + ":" + std::to_string(token.line); }

    bool isPunct(std::size_t i, const char* value) const
    {
        return i < tokens.size() && tokens[i].kind == Token::punctuation && tokens[i].value == value;
    }

    /** The declaration of a function of that name (a type name before it), not a call. */
    bool isDeclaration(std::size_t i) const
    {
        return i > 0 && tokens[i - 1].kind == Token::identifier && tokens[i - 1].value != "return";
    }

    // Counts only brackets of the same kind as the one at open. When nothing closes it, the result
    // is tokens.size().
    std::size_t matching(std::size_t open) const
    {
        const std::string opening = tokens[open].value;
        const std::string closing = opening == "(" ? ")" : opening == "[" ? "]" : "}";
        int depth = 0;
        for (auto k = open; k < tokens.size(); ++k)
        {
            if (isPunct(k, opening.c_str()))
                ++depth;
            else if (isPunct(k, closing.c_str()) && --depth == 0)
                return k;
        }
        return tokens.size();
    }

    // Whitespace is lost, so ids [ k ] spells ids[k].
    std::string spell(std::size_t from, std::size_t to) const
    {
        std::string text;
        for (auto k = from; k < to && k < tokens.size(); ++k)
            text += tokens[k].value;
        return text;
    }

    void textsIn(std::size_t from, std::size_t to, std::set<std::string>& found) const
    {
        for (auto k = from; k < to && k < tokens.size(); ++k)
            if (tokens[k].kind == Token::text && !tokens[k].value.empty())
                found.insert(tokens[k].value);
    }

    void resolve(std::size_t from, std::size_t to, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        // Literals in the range win: when they add a key, the names beside them are not followed.
        // Otherwise each bare name leads either into a function body or to its declaration.
        const auto before = found.size();
        textsIn(from, to, found);
        if (found.size() > before)
            return; // literals here are the keys; the names beside them choose among them
        for (auto k = from; k < to; ++k)
        {
            // Skips a subscript whole, so in ids[k] only ids is followed.
            if (isPunct(k, "["))
                k = matching(k); // an index chooses among the keys, it is none
            // Members after a dot are skipped, and so are names followed by a colon, such as juce
            // in juce::String or a case label.
            if (tokens[k].kind != Token::identifier || isPunct(k - 1, ".") || isPunct(k + 1, ":"))
                continue;
            if (isPunct(k + 1, "("))
                functionBody(tokens[k].value, found, visited);
            else
                named(tokens[k].value, k, found, visited);
        }
    }

    /** The literals that the function of that name returns or builds. */
    void functionBody(const std::string& name, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        // A match counts only when its closing parenthesis is followed, after identifiers such as
        // const, by "{", which makes it a definition. Calls are passed over.
        for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
        {
            if (tokens[k].kind != Token::identifier || tokens[k].value != name || !isPunct(k + 1, "("))
                continue;
            const auto close = matching(k + 1);
            auto body = close + 1;
            while (body < tokens.size() && tokens[body].kind == Token::identifier)
                ++body; // const, override, noexcept
            // Every non-empty literal in the body counts, so sentence's switch gives both One and
            // Other.
            if (isPunct(body, "{") && visited.insert(body).second)
                textsIn(body, matching(body), found);
        }
    }

    /** A name given literals where it is declared, bound in a loop over a table, or a translated parameter:
        the nearest declaration before the use, else the first one in the file. */
    void named(const std::string& name, std::size_t use, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        // Pass 0 walks back from the use, so the nearest earlier declaration wins. Pass 1 scans
        // the whole file for names declared later. The first occurrence that declaration accepts
        // ends the search.
        for (std::size_t pass = 0; pass < 2; ++pass)
        {
            for (std::size_t n = 0; n < tokens.size(); ++n)
            {
                // In pass 0, n=0 gives use-1 and n=1 gives use-2. Once n reaches use, the index
                // falls past the end and is skipped.
                const auto k = pass == 0 ? (n < use ? use - 1 - n : tokens.size()) : n;
                if (k >= tokens.size() || tokens[k].kind != Token::identifier || tokens[k].value != name || k == use)
                    continue;
                if (declaration(k, use, found, visited))
                    return;
            }
        }
    }

    bool declaration(std::size_t k, std::size_t use, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        auto next = k + 1;
        // Skips an array's bounds, so rows[] = {...} still reads as an initialisation.
        if (isPunct(next, "["))
            next = matching(next) + 1;
        // A single = or a brace after a typed name starts an initializer, which runs to the ; at
        // this level, jumping nested brackets. A plain assignment x = ... is treated the same way.
        if ((isPunct(next, "=") && !isPunct(next + 1, "=")) || (isPunct(next, "{") && isDeclaredType(k)))
        {
            auto end = next;
            while (end < tokens.size() && !isPunct(end, ";"))
                end = isPunct(end, "{") || isPunct(end, "(") ? matching(end) + 1 : end + 1;
            // Resolved only on the first visit. It still returns true, so the search stops here.
            if (visited.insert(k).second)
                resolve(next + 1, end, found, visited);
            return true;
        }
        // A structured binding such as [name, count]: its keys come from the table it ranges over.
        if (isPunct(k - 1, "[") && (isPunct(next, "]") || isPunct(next, ",")))
            return rangeFor(k, found, visited);
        // A typed name followed by ) or , before the use is a parameter, so its keys come from the
        // callers.
        if ((isPunct(next, ")") || isPunct(next, ",")) && k < use && isDeclaredType(k))
            return parameter(k, found, visited);
        return false;
    }

    /** A type or a qualifier before the name: it is declared here. */
    bool isDeclaredType(std::size_t k) const
    {
        return k > 0 && (tokens[k - 1].kind == Token::identifier || isPunct(k - 1, "&") || isPunct(k - 1, "*"));
    }

    /** for (auto& [name, other] : table): the table's literals. */
    bool rangeFor(std::size_t at, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        auto k = at;
        // Stops at ; or { when there is no range-for colon. The identifier after the colon is the
        // table.
        while (k < tokens.size() && !isPunct(k, ":") && !isPunct(k, ";") && !isPunct(k, "{"))
            ++k;
        if (!isPunct(k, ":") || k + 1 >= tokens.size() || tokens[k + 1].kind != Token::identifier)
            return false;
        named(tokens[k + 1].value, k + 1, found, visited);
        return true;
    }

    /** A parameter of a function defined in this file: what its callers here pass in its place. */
    bool parameter(std::size_t at, std::set<std::string>& found, std::set<std::size_t>& visited)
    {
        int depth = 0;
        std::size_t open = at;
        int position = 0;
        // Walks back to the unmatched "(" of the parameter list and counts the top-level commas.
        // In label(juce::Label& l, const juce::String& text) one comma precedes text, so its
        // position is 1.
        for (; open > 0; --open)
        {
            if (isPunct(open, ")"))
                ++depth;
            else if (isPunct(open, "(") && depth-- == 0)
                break;
            else if (depth == 0 && isPunct(open, ","))
                ++position;
        }
        if (open == 0 || tokens[open - 1].kind != Token::identifier)
            return false;
        const auto close = matching(open);
        // A definition only, where { or an identifier such as const follows the list. Returning
        // false lets the search go on.
        if (!isPunct(close + 1, "{") && !(close + 1 < tokens.size() && tokens[close + 1].kind == Token::identifier))
            return false;
        const auto function = tokens[open - 1].value;
        // Every other name( with this name is a call, and its argument at the same position is
        // resolved: label(a, "Param\n") gives Param\n.
        for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
        {
            if (k == open - 1 || tokens[k].value != function || !isPunct(k + 1, "("))
                continue;
            const auto end = matching(k + 1);
            int argument = 0;
            auto start = k + 2;
            for (auto t = k + 2; t <= end && t < tokens.size(); ++t)
            {
                // Depth 1 counted from the call's own parenthesis, so commas in nested calls,
                // braces or subscripts do not split arguments.
                const bool split = t == end || (isPunct(t, ",") && depthBetween(k + 1, t) == 1);
                if (!split)
                    continue;
                if (argument == position && visited.insert(start).second)
                    resolve(start, t, found, visited);
                ++argument;
                start = t + 1;
            }
        }
        return true;
    }

    // The number of opening minus closing brackets of all three kinds in [from, to).
    int depthBetween(std::size_t from, std::size_t to) const
    {
        int depth = 0;
        for (auto k = from; k < to; ++k)
        {
            if (isPunct(k, "(") || isPunct(k, "{") || isPunct(k, "["))
                ++depth;
            else if (isPunct(k, ")") || isPunct(k, "}") || isPunct(k, "]"))
                --depth;
        }
        return depth;
    }

    std::string file;
    std::vector<Token> tokens;
};

/** Every key that the C++ files under the given folders translate. */
inline ScanResult scanFolders(const std::filesystem::path& root, const std::vector<std::string>& folders)
{
    ScanResult result;
    for (const auto& folder : folders)
    {
        // A missing folder makes the iterator throw, so the scan fails rather than finding fewer
        // keys.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
        {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::ifstream stream(entry.path(), std::ios::binary);
            std::stringstream source;
            source << stream.rdbuf();
            // The path relative to root names the sites, such as views/document/KvDocView.cpp. One
            // shared result keeps the first site that directory order reaches.
            FileScanner(std::filesystem::relative(entry.path(), root).string(), source.str()).scan(result);
        }
    }
    return result;
}
} // namespace textkeys
