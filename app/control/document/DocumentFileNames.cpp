/*
 * Derives the file names for documents that are created, imported and fetched, and the identifiers
 * tied to a path. Fetched names come from portal text, so fetchedDocumentName maps the risky
 * characters before writeFetchedCopy walks fetchedNames in order until a new file can be written.
 * resolve and insideFolder join paths as text: only a leading '/' counts as absolute, and a name
 * cannot climb out of its folder.
 */
#include "app/control/document/DocumentFileNames.h"

#include "app/text/WideText.h"
#include "model/base/BinaryFile.h"
#include "model/base/ByteCodecs.h"
#include "security/crypto/SecureRandom.h"

#include <chrono>
#include <stdexcept>

namespace documentfilenames
{
namespace
{
// Accented Latin letters in this list survive in fetched names; any other character from 0x80 up
// becomes '#'.
const std::u16string keptLetters = u"áàâäéèêëíìîïóòôöúùûüçÿÁÀÂÄÉÈÊËÍÌÎÏÓÒÔÖÚÙÛÜ";
const std::u16string replacedFrom = u"\\/:;,*?\"<>|'`^@§";
// Pairs by position with replacedFrom, so both strings must keep the same length: '/' becomes '#',
// ':' becomes '.', '?' becomes '!', and '<' and '>' become '_'.
const std::u16string replacedTo = u"##...#!-__!---$$";
// A name stays well below the 255 bytes that file systems take, whatever the portal sends.
const std::size_t longestNameStem = 120;
} // namespace

juce::File newDocumentFile(const juce::String& titlePath, const juce::File& folder, const std::string& isoNow)
{
    if (titlePath.isNotEmpty() && juce::File::isAbsolutePath(titlePath))
    {
        const juce::File title(titlePath);
        if (title.existsAsFile())
            return juce::File(title.getParentDirectory().getFullPathName() + "/" + title.getFileNameWithoutExtension() +
                              ".kvx");
    }
    // Colons are taken out because some file systems, Windows among them, refuse them in names.
    return folder.getChildFile("DOC" + widetext::fromUtf8(isoNow).removeCharacters(":") + ".kvx");
}

juce::File importedDocumentFile(const juce::File& imported)
{
    auto base = imported.getFileNameWithoutExtension();
    if (base.startsWith("~~_"))
        base = base.substring(3);
    // Joined as text: a name beginning with '~' must not be read as the home folder.
    return juce::File(imported.getParentDirectory().getFullPathName() + "/" + base + ".kvx");
}

std::u16string fetchedDocumentName(const std::u16string& reference, const std::u16string& title,
                                   const std::u16string& uid)
{
    std::u16string stem = reference + u"_" + title;
    // The cut is counted in UTF-16 units and made before mapping, which keeps the length, so the
    // stem never exceeds 120 units. The uid is appended uncut.
    if (stem.size() > longestNameStem)
        stem.resize(longestNameStem);
    for (auto& character : stem)
    {
        if (character >= 0x80 && keptLetters.find(character) == std::u16string::npos)
            character = u'#';
        else if (character < 0x20 || character == 0x7f)
            character = u'#';
        else if (auto column = replacedFrom.find(character); column != std::u16string::npos)
            character = replacedTo[column];
    }
    // The uid keeps non-ASCII characters; only control characters and the replacedFrom set become
    // '#'. Reference "R1", title "a:b" and uid "x/y" give "R1_a.b(x#y).kvx".
    std::u16string safeUid;
    for (auto character : uid)
        safeUid.push_back((character < 0x20 || replacedFrom.find(character) != std::u16string::npos) ? u'#'
                                                                                                     : character);
    return stem + u"(" + safeUid + u").kvx";
}

juce::File writeFetchedCopy(const juce::File& file, const std::string& bytes)
{
    // Returns the first candidate the write accepts; once all 100 names are refused, it throws.
    for (const auto& candidate : fetchedNames(file))
    {
        if (kvutils::writeNewBinaryFile(candidate.getFullPathName().toStdString(), bytes))
            return candidate;
    }
    throw std::runtime_error("Unable to open file '" + file.getFullPathName().toStdString() +
                             "' for writing binary data: every name for it is taken");
}

juce::Array<juce::File> fetchedNames(const juce::File& file)
{
    juce::Array<juce::File> names { file };
    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    // There are 100 names in all: the file itself, then stem_2 up to stem_100 with the same
    // extension, so "doc.kvx" is followed by "doc_2.kvx".
    for (int number = 2; number <= 100; ++number)
        names.add(folder.getChildFile(stem + "_" + juce::String(number) + extension));
    return names;
}

juce::File resolve(const juce::String& path)
{
    // "~/x" or "C:\x" is joined under the working directory like any other relative path.
    if (path.startsWithChar('/'))
        return juce::File(path);
    return juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path);
}

juce::File insideFolder(const juce::File& folder, const juce::String& name)
{
    if (name.isEmpty() || name.containsChar('/') || name == "." || name == "..")
        return {};
    const juce::File file(folder.getFullPathName() + "/" + name);
    // Anything that does not land directly inside folder gives an invalid File.
    return file.getParentDirectory() == folder ? file : juce::File();
}

std::string pathHash(const juce::String& path)
{
    // Wraps modulo 2^64: "ab" gives 97*101+98 = 9895, written as 16 hexadecimal digits.
    std::uint64_t hash = 0;
    for (auto pointer = path.getCharPointer(); !pointer.isEmpty(); ++pointer)
        hash = hash * 101u + std::uint64_t(*pointer);
    return kvutils::toHex64(hash);
}
std::string preSubmissionId(const juce::String& path)
{
    // The path alone is shared by every document saved there: its creation time and random bytes go in too.
    std::uint64_t hash = 0;
    for (auto pointer = path.getCharPointer(); !pointer.isEmpty(); ++pointer)
        hash = hash * 101u + std::uint64_t(*pointer);
    // The clock count since the epoch, in the clock's own unit, and then 8 secure random bytes are
    // folded in with pathHash's step, so two calls for one path give different ids.
    hash = hash * 101u + std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    unsigned char random[8] = {};
    kvutils::secureRandomFill(random, sizeof random);
    for (unsigned char byte : random)
        hash = hash * 101u + byte;
    return kvutils::toHex64(hash);
}
} // namespace documentfilenames
