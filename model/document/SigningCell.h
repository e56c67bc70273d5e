#pragma once

#include "model/items/CompositeItem.h"

#include <string>

namespace kvdoc
{
/**
    One place for a signature: the path of the signed part ("DocPath"),
    the cell's number ("Sequence"), the role the signer must hold ("Role"),
    and "Threshold", "Weight" and "ParentCell" only when they differ from
    their defaults (100, 100, none).
*/
class SigningCell : public CompositeItem
{
public:
    static constexpr int defaultWeight = 100;
    static constexpr int defaultThreshold = 100;
    /** The part every signature the program makes signs. */
    static constexpr const char* signedPartPath = "/Doc%Content/MainPart";

    SigningCell(int sequence, const std::u16string& role, const std::string& docPath, const std::string& parentCell,
                int weight, int threshold);
};
} // namespace kvdoc
