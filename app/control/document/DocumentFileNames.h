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
    Writes a fetched document as a new file at the first of fetchedNames(file) where nothing stands
    (kvutils::writeNewBinaryFile): nothing that stands at a predictable name, whoever owns it, is replaced,
    followed or written through, and the copy gets the mode of a new file of the holder's. Returns the file
    written; throws std::runtime_error when the write fails or when something stands at every name.
*/
juce::File writeFetchedCopy(const juce::File& file, const std::string& bytes);

/** Every name writeFetchedCopy may give for file, in the order it tries them. */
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
