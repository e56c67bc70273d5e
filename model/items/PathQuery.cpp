/*
 * Resolves slash-separated tag paths among a composite's children. splitPath takes off the first
 * step, with its tag pattern, its optional bracketed predicate and the rest of the path. selectAll
 * and removeAll recurse into matching sub-composites for a lead step and act on the matching
 * children at the leaf. A predicate compares a child's value bytes, or those of items its own
 * sub-path selects, against a literal or a bound "$n" value, by equality or by a whole-text regex
 * match. All patterns come from cachedPattern.
 */
#include "model/items/PathQuery.h"

#include "model/base/TextHelpers.h"
#include "model/base/keException.h"
#include "model/items/PlainTextUse.h"
#include "model/items/TagPatternMatch.h"

#include <cstdlib>

namespace kvdoc
{
namespace
{
namespace xp = boost::xpressive;

// Group 2 is the first step, either a name with a bracketed predicate or text up to the next '/',
// and group 4 is the rest: "a/b[c==1]/d" gives step "a" and rest "b[c==1]/d".
const std::string pathPattern = "(^|/)([^/\\[]+\\[.*?\\]|[^/]+)(/(.*))?$";
// A tag pattern free of '/', '[' and ']', then an optional bracketed predicate: "b[c==1]" gives
// "b" and "[c==1]".
const std::string stepPattern = "([^/\\[\\]]+)(\\[[^\\]]+\\])?";
// Splits "[name==x]" into path spec "name", operation "==" and literal "x".
const std::string predicatePattern = "\\[([^=!<>~]+?)(==|!=|=~|!~)(.*?)\\]";

[[noreturn]] void raiseBadPredicate(const std::string& predicate)
{
    throw keInvalidPath(223,
                        "the predicate expression '%s' does not comply with the simple syntax '[pathspec==litteral]', "
                        "'[pathspec!=litteral]', '[pathspec=~regex]', or '[pathspec!~regex]'",
                        predicate.c_str());
}

/** The index (from 1) of a "$n" placeholder, or 0 when the literal is not one. */
std::size_t placeholderIndex(const std::string& literal)
{
    // Accepts "$" followed by one to five digits, the first from 1 to 9: "$12" gives 12, while
    // "$0", "$1a" and "12" give 0.
    if (literal.size() < 2 || literal[0] != '$' || literal[1] < '1' || literal[1] > '9' || literal.size() > 6)
    {
        return 0;
    }
    for (std::size_t index = 1; index < literal.size(); ++index)
    {
        if (literal[index] < '0' || literal[index] > '9')
        {
            return 0;
        }
    }
    return static_cast<std::size_t>(std::strtoul(literal.c_str() + 1, nullptr, 10));
}
} // namespace

bool PathQuery::splitPath(const std::string& path, Step& step, const CompositeItem& composite) const
{
    xp::smatch pathMatch;
    if (!xp::regex_search(path, pathMatch, cachedPattern(pathPattern)))
    {
        return false;
    }
    step.text = pathMatch[2].str();
    // A trailing slash with nothing after it leaves the step a leaf: "a/" is treated as "a".
    step.lead = pathMatch[4].matched && pathMatch[4].length() > 0;
    step.rest = step.lead ? pathMatch[4].str() : std::string();

    xp::smatch stepMatch;
    if (!xp::regex_search(step.text, stepMatch, cachedPattern(stepPattern)))
    {
        if (step.lead)
        {
            throw keInvalidPath(220,
                                "the lead path element in path[%s/%s] does not comply with the simple syntax "
                                "'tagPattern[predicate]' where the predicate is optional (context: CompositeItem "
                                "'%s')",
                                step.text.c_str(), step.rest.c_str(), composite.getTag().c_str());
        }
        throw keInvalidPath(221,
                            "the leaf path element [%s] does not comply with the simple syntax "
                            "'tagPattern[predicate]' where the predicate is optional (context: CompositeItem '%s')",
                            step.text.c_str(), composite.getTag().c_str());
    }
    step.tagPattern = stepMatch[1].str();
    step.predicate = stepMatch[2].matched ? stepMatch[2].str() : std::string();
    return true;
}

bool PathQuery::passes(const Step& step, const xp::sregex& tagRegex, ChildPosition position) const
{
    // The tag must match the pattern as a whole text, and the predicate is evaluated only for tags
    // that match.
    return matchesWholeText(position->second->tagText(), tagRegex) && matchPredicate(step.predicate, position);
}

std::int32_t PathQuery::selectAll(CompositeItem& composite, PositionPair& out, const std::string& path) const
{
    Step step;
    if (!splitPath(path, step, composite))
    {
        return 0;
    }
    const xp::sregex& tagRegex = cachedPattern(step.tagPattern);
    ChildMap& children = composite.children;

    if (step.lead)
    {
        // Searches depth-first in child order and returns the first sub-composite's result that
        // found anything; later matches are not visited.
        for (auto position = children.begin(); position != children.end(); ++position)
        {
            if (!passes(step, tagRegex, position))
            {
                continue;
            }
            if (auto* sub = dynamic_cast<CompositeItem*>(position->second.get()))
            {
                const std::int32_t found = selectAll(*sub, out, step.rest);
                if (found > 0)
                {
                    return found;
                }
            }
        }
        return 0;
    }

    // The range is emptied first, so a leaf with no match leaves out as (end, end).
    out = PositionPair(children.end(), children.end());
    auto position = children.begin();
    while (position != children.end() && !passes(step, tagRegex, position))
    {
        ++position;
    }
    if (position == children.end())
    {
        return 0;
    }
    out.first = position;
    std::int32_t found = 1;
    // Counts only the first unbroken run of passing children: with A and C passing and B between
    // them failing, the result is 1 and the range is [A, B).
    for (++position; position != children.end() && passes(step, tagRegex, position); ++position)
    {
        ++found;
    }
    out.second = position;
    return found;
}

std::int32_t PathQuery::removeAll(CompositeItem& composite, const std::string& path) const
{
    Step step;
    if (!splitPath(path, step, composite))
    {
        return 0;
    }
    const xp::sregex& tagRegex = cachedPattern(step.tagPattern);
    ChildMap& children = composite.children;
    std::int32_t removed = 0;

    if (step.lead)
    {
        for (auto position = children.begin(); position != children.end(); ++position)
        {
            if (!passes(step, tagRegex, position))
            {
                continue;
            }
            if (auto* sub = dynamic_cast<CompositeItem*>(position->second.get()))
            {
                // Unlike selectAll, the counts of all matching sub-composites are added up.
                removed += removeAll(*sub, step.rest);
            }
        }
        return removed;
    }

    // One pass: whether a child passes never depends on its siblings.
    return static_cast<std::int32_t>(
        children.eraseIf([&](ChildPosition position) { return passes(step, tagRegex, position); }));
}

bool PathQuery::matchPredicate(const std::string& predicate, ChildPosition position) const
{
    if (predicate.empty())
    {
        return true;
    }
    xp::smatch parts;
    if (!xp::regex_search(predicate, parts, cachedPattern(predicatePattern)))
    {
        raiseBadPredicate(predicate);
    }
    const std::string pathSpec = parts[1].str();
    const std::string operation = parts[2].str();
    std::string literal = parts[3].str();
    const bool patternOperation = operation == "=~" || operation == "!~";

    // "$n" placeholders are replaced only when values are bound; otherwise the literal is used as
    // written.
    if (!values.empty())
    {
        const std::size_t index = placeholderIndex(literal);
        if (index > 0)
        {
            // A bound value is compared as bytes, never compiled.
            if (patternOperation || index > values.size())
            {
                // A pattern operation on a placeholder, or an index beyond the bound values,
                // raises 223.
                raiseBadPredicate(predicate);
            }
            literal = values[index - 1];
        }
    }

    // Values are compared here, never kept.
    const PlainTextUse comparison;
    Item& candidate = *position->second;
    if (auto* composite = dynamic_cast<CompositeItem*>(&candidate))
    {
        PositionPair run;
        if (selectAll(*composite, run, pathSpec) == 0)
        {
            return false;
        }
        const xp::sregex* literalRegex = patternOperation ? &cachedPattern(literal) : nullptr;
        for (auto item = run.first; item != run.second; ++item)
        {
            if (satisfies(item->second->getValueBytes(nullptr), operation, literal, literalRegex))
            {
                return true;
            }
        }
        return false;
    }

    // An item that is not a composite can be tested only through ".", which names the item itself.
    if (pathSpec != ".")
    {
        return false;
    }
    const xp::sregex* literalRegex = patternOperation ? &cachedPattern(literal) : nullptr;
    return satisfies(candidate.getValueBytes(nullptr), operation, literal, literalRegex);
}

bool PathQuery::satisfies(const std::string& valueBytes, const std::string& operation, const std::string& literal,
                          const xp::sregex* literalRegex) const
{
    if (operation == "==")
    {
        return valueBytes == literal;
    }
    if (operation == "!=")
    {
        return valueBytes != literal;
    }
    // The pattern is matched against the flattenForMessage form of the value, not against its raw
    // bytes, and must match the whole text.
    const bool wholeMatch = matchesWholeText(kvutils::flattenForMessage(valueBytes), *literalRegex);
    if (operation == "=~")
    {
        return wholeMatch;
    }
    return !wholeMatch || literalRegex->regex_id() == nullptr;
}
} // namespace kvdoc
