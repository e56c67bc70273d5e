#include "model/document/SigningCell.h"

#include "model/items/IntegerItem.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
SigningCell::SigningCell(int sequence, const std::u16string& role, const std::string& docPath,
                         const std::string& parentCell, int weight, int threshold)
    : CompositeItem("SigningCell")
{
    addChild(std::make_unique<PathItem>("DocPath", docPath));
    addChild(std::make_unique<IntegerItem>("Sequence", sequence));
    addChild(std::make_unique<TextItem>("Role", role));
    if (threshold != defaultThreshold)
        addChild(std::make_unique<IntegerItem>("Threshold", threshold));
    if (weight != defaultWeight)
        addChild(std::make_unique<IntegerItem>("Weight", weight));
    if (!parentCell.empty())
        addChild(std::make_unique<PathItem>("ParentCell", parentCell));
}
} // namespace kvdoc
