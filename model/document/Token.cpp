#include "model/document/Token.h"

#include "model/base/Banner.h"
#include "model/document/VersionTag.h"
#include "model/items/TextItem.h"

namespace kvdoc
{
Token::Token(const std::string& tag, const std::u16string& text, const std::u16string& context,
             const std::u16string& owner, std::unique_ptr<Item> key, int sequence)
    : CompositeItem(tag)
{
    addChild(std::make_unique<VersionTag>(sequence));
    addChild(std::make_unique<TextItem>("Owner", kvutils::normalizeUserId(owner)));
    if (!text.empty())
        addChild(std::make_unique<TextItem>("Text", text));
    if (!context.empty())
        addChild(std::make_unique<TextItem>("Context", context));
    if (key)
    {
        key->setTag("Key");
        addChild(std::move(key));
    }
}
} // namespace kvdoc
