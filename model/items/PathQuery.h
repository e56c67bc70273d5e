#pragma once

#include "model/items/CompositeItem.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <string>

namespace kvdoc
{
/**
    Evaluates paths and predicates over composites for CompositeItem's
    selectAll, removeAll and matchPredicate, with the values bound to the
    path's "$n" placeholders. Every pattern is compiled once per process
    (the shared regex cache); nothing is kept between evaluations.
*/
class PathQuery
{
public:
    explicit PathQuery(const PathValues& boundValues) : values(boundValues) {}

    std::int32_t selectAll(CompositeItem& composite, PositionPair& out, const std::string& path) const;
    std::int32_t removeAll(CompositeItem& composite, const std::string& path) const;
    bool matchPredicate(const std::string& predicate, ChildPosition position) const;

private:
    struct Step
    {
        std::string text;
        std::string rest;
        bool lead = false;
        std::string tagPattern;
        std::string predicate;
    };

    /** Splits the path into its first step and the rest; false when the path holds no step. */
    bool splitPath(const std::string& path, Step& step, const CompositeItem& composite) const;
    bool passes(const Step& step, const boost::xpressive::sregex& tagRegex, ChildPosition position) const;
    bool satisfies(const std::string& valueBytes, const std::string& operation, const std::string& literal,
                   const boost::xpressive::sregex* literalRegex) const;

    const PathValues& values;
};
} // namespace kvdoc
