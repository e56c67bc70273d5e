#include "app/control/SealedBy.h"

#include "model/base/Banner.h"
#include "model/document/Tarnil.h"
#include "services/parser/ItemValues.h"

#include <exception>

namespace sealedby
{
bool holder(const std::string& documentText, const std::u16string& holderBannerText)
{
    try
    {
        kvdoc::Tarnil document;
        document.setValueBytes(documentText);
        const kvdoc::CompositeItem* seal = kvservice::compositeChild(document, "Snd%SenderSeal");
        const kvdoc::CompositeItem* signatory =
            seal != nullptr ? kvservice::compositeChild(*seal, "Signatory") : nullptr;
        if (signatory == nullptr || !signatory->contains("Banner"))
            return false;
        kvutils::Banner banner;
        banner.assign(kvservice::bytesOf(*signatory, "Banner"));
        return !holderBannerText.empty() && kvutils::formatBannerW(banner) == holderBannerText;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace sealedby
