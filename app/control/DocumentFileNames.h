#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

/** How the files of new, imported and fetched documents are named. */
namespace documentfilenames
{
/** Beside the title file when it exists ("name.kvx"), else "DOC" + the local time without colons + ".kvx" in folder. */
juce::File newDocumentFile(const juce::String& titlePath, const juce::File& folder, const std::string& isoNow);

/** Beside the imported file: its name without the last extension and without a leading "~~_", then ".kvx". */
juce::File importedDocumentFile(const juce::File& imported);

/** Reference "_" title with the characters of a file name mapped safely, then "(" uid ").kvx". */
std::u16string fetchedDocumentName(const std::u16string& reference, const std::u16string& title,
                                   const std::u16string& uid);

/**
    Where a fetched document may be written: file itself when nothing or a regular file stands at its name,
    else the first of "<name>_2.kvx", "<name>_3.kvx", ... that is free in that sense (a link, folder or pipe
    planted at a predictable name is never written through); an invalid File when none of the first hundred is.
*/
juce::File fetchedFileFree(const juce::File& file);

/** Every name fetchedFileFree may give for file, in the order it tries them. */
juce::Array<juce::File> fetchedNames(const juce::File& file);

/** A path as given: absolute as it stands, else inside the working directory (a leading '~' is a name). */
juce::File resolve(const juce::String& path);

/** The name resolved inside folder; an invalid File when it would leave the folder. */
juce::File insideFolder(const juce::File& folder, const juce::String& name);

/** The pre-submission identifier of a path: hash = hash * 101 + code point, as 16 hexadecimal digits. */
std::string pathHash(const juce::String& path);

/** A new document's pre-submission identifier: the path, the time and random bytes hashed, as 16 hexadecimal digits. */
std::string preSubmissionId(const juce::String& path);
} // namespace documentfilenames
