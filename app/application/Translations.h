#pragma once

/** The two built-in translation texts, in the framework's translation-file format. */
namespace translations
{
extern const char* const englishText;
extern const char* const frenchText;
} // namespace translations
