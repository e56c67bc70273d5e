#include "model/document/AcceptRefuseContainer.h"

#include "model/document/VersionTag.h"
#include "model/items/PathItem.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
AcceptRefuseContainer::AcceptRefuseContainer(const std::string& verb, const std::string& listing) : Tarnil("KARC")
{
    addChild(std::make_unique<PathItem>("Verb", verb));
    addChild(std::make_unique<TextItem>("Listing", listing));
    addChild(std::make_unique<VersionTag>());
}
} // namespace kvdoc
