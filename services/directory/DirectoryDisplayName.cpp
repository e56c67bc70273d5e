/*
 * Builds the directory's display name from civility, first name and surname.
 */
#include "services/directory/DirectoryDisplayName.h"

namespace kvservice
{
std::u16string directoryDisplayName(const std::u16string& civility, const std::u16string& firstName,
                                    const std::u16string& surname)
{
    std::u16string displayName;
    if (!civility.empty())
        displayName += civility + u" ";
    if (!firstName.empty())
        displayName += firstName + u" ";
    // An empty civility, first name "Ann" and an empty surname give "Ann anonymous".
    displayName += surname.empty() ? std::u16string(u"anonymous") : surname;
    return displayName;
}
} // namespace kvservice
