#pragma once

#include <string>

namespace kvservice
{
/**
    The translation that the signer service puts its fixed texts through
    (such as "Editor:" before a creator's name). The services know nothing
    of the user interface: the application installs the framework's
    translation here; until then, and outside the application, a key is
    its own translation. Keys and translations are UTF-8.
*/
using SignerTranslationFunction = std::string (*)(const std::string& key);

/** Installs the translation (null restores the identity); safe from any thread. */
void setSignerTranslation(SignerTranslationFunction translation);

/** The installed translation of key, as wide text. */
std::u16string translateSignerText(const char* key);
} // namespace kvservice
