/*
 * Keeps one file's bytes in memory and shows them as a box with a type icon, the file name and the
 * byte count. loadFile first puts the box into an error state, with "ERROR:" as the name, the
 * binary icon and no bytes. It then reads the file in chunks and sets the real name, size and icon
 * only after a complete read. Every failure goes through fail, which writes the reason on the size
 * line, where getFailure reads it back. Bytes handed in from outside take the other path:
 * setBytes, then showFileInfo, which counts the held bytes and so must come after it.
 */
#include "views/document/FileRendering.h"

#include "model/base/BinaryFile.h"
#include "model/base/TextHelpers.h"
#include "views/document/FileTypeIcons.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Shared look of the name and size labels, which differ only in typeface style: black 18-point
// text, top-left, not editable.
void styleLabel(juce::Label& label, const juce::String& style)
{
    label.setFont(juce::Font(18.0f, juce::Font::plain).withTypefaceStyle(style));
    label.setJustificationType(juce::Justification::topLeft);
    label.setEditable(false, false, false);
    label.setColour(juce::Label::textColourId, juce::Colour(0xff000000));
    label.setColour(juce::TextEditor::textColourId, juce::Colour(0xff000000));
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    label.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xffb7b7b7));
}

// Keeps the separator: "report.v2.DOCX" gives ".DOCX", while a name without "." comes back whole,
// so "README" ends up with the binary icon.
juce::String lastPartFrom(const juce::String& name, const char* separator)
{
    return name.contains(separator) ? name.fromLastOccurrenceOf(separator, true, false) : name;
}
} // namespace

FileRendering::FileRendering(AppController*)
{
    addAndMakeVisible(fileBox);
    fileBox.setTextLabelPosition(juce::Justification::centredLeft);
    fileBox.setColour(juce::GroupComponent::outlineColourId, juce::Colour(0xff9e9e9e));
    fileBox.setColour(juce::GroupComponent::textColourId, juce::Colour(0xff9e9e9e));

    addAndMakeVisible(fileImage);
    // All icons go in, in FileTypeIcons::Index order, so an index from iconIndexForExtension
    // selects the matching picture.
    fileImage.setImages(false, true, true, FileTypeIcons::createAll(), 1.0f, juce::Colour(0x00000000), 1.0f,
                        juce::Colour(0x00000000), 1.0f, juce::Colour(0x00000000), 0.0f);
    // Disabled so the icon takes no clicks and serves only as a picture.
    fileImage.setEnabled(false);

    styleLabel(fileParams, "Regular");
    addAndMakeVisible(fileParams);
    styleLabel(fileLabel, "Bold");
    addAndMakeVisible(fileLabel);

    setSize(600, 600);
}

FileRendering::~FileRendering() = default;

int FileRendering::iconIndexForExtension(const juce::String& extension)
{
    // Only the first four lower-cased characters count: ".DOCX" and ".docm" give ".doc" and
    // ".XLSB" gives ".xls", while ".pdf", an empty string or anything else falls to binary.
    const auto family = extension.toLowerCase().substring(0, 4);
    if (family == ".doc")
        return FileTypeIcons::wordProcessing;
    if (family == ".xls")
        return FileTypeIcons::spreadsheet;
    if (family == ".ppt")
        return FileTypeIcons::presentation;
    return FileTypeIcons::binary;
}

juce::String FileRendering::sizeLine(juce::int64 byteCount) const
{
    return juce::String(byteCount) + TRANS(" bytes\n");
}

void FileRendering::showFileInfo(const juce::String& fileName)
{
    fileLabel.setText(fileName, juce::dontSendNotification);
    // Counts the bytes currently held, so setBytes must come first; with none held this shows "0
    // bytes".
    fileParams.setText(sizeLine(static_cast<juce::int64>(bytes.size())), juce::dontSendNotification);
    fileImage.setImageIndex(iconIndexForExtension(lastPartFrom(fileName, ".")));
}

juce::String FileRendering::tooLargeText(const std::string& fullPath, juce::int64 size)
{
    return juce::String::fromUTF8(
        kvutils::format(TRANS("File [%s] is too large: [%lld] bytes where at most [%lld] can be held").toRawUTF8(),
                        fullPath.c_str(), static_cast<long long>(size),
                        static_cast<long long>(kvutils::largestDocumentBytes))
            .c_str());
}

bool FileRendering::fail(const juce::String& reason)
{
    fileParams.setText(reason, juce::dontSendNotification);
    return false;
}

bool FileRendering::loadFile(const juce::File& file)
{
    // Reset before any check, so each early return leaves the error sentinel, no bytes and the
    // binary icon.
    fileLabel.setText("ERROR:", juce::dontSendNotification);
    bytes.clear();
    fileImage.setImageIndex(FileTypeIcons::binary);

    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        return fail(TRANS("Failed to open file: ") + file.getFullPathName() + "\n" +
                    stream.getStatus().getErrorMessage());
    const juce::int64 size = file.getSize();
    if (size <= 0)
        return fail(TRANS("Failed to read the file: ") + file.getFullPathName() + "\n" +
                    stream.getStatus().getErrorMessage());
    if (static_cast<std::uint64_t>(size) > kvutils::largestDocumentBytes)
        return fail(tooLargeText(file.getFullPathName().toStdString(), size));

    bytes.assign(static_cast<std::size_t>(size), '\0');
    // The stream reads at most an int's worth at a time.
    std::size_t bytesRead = 0;
    while (bytesRead < bytes.size())
    {
        // Chunks are capped at 2^30 bytes to fit the int that read takes: 1,500,000,000 remaining
        // bytes are read as 1,073,741,824 and then 426,258,176.
        const auto chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - bytesRead, 1u << 30));
        const int got = stream.read(bytes.data() + bytesRead, chunk);
        // A zero or negative count ends the loop early, leaving bytesRead short of the size and
        // leading to the incomplete-read message.
        if (got <= 0)
            break;
        bytesRead += static_cast<std::size_t>(got);
    }
    if (bytesRead == bytes.size())
    {
        fileLabel.setText(file.getFileName(), juce::dontSendNotification);
        fileParams.setText(sizeLine(size), juce::dontSendNotification);
        fileImage.setImageIndex(iconIndexForExtension(file.getFileExtension()));
        return true;
    }
    const auto name = file.getFileName().toStdString();
    // The %d placeholders become %lld after translation, so they match the long long arguments.
    const auto message = kvutils::format(
        TRANS("File [%s] incomplete read of [%d] bytes where expected [%d]").replace("%d", "%lld").toRawUTF8(),
        name.c_str(), static_cast<long long>(bytesRead), static_cast<long long>(size));
    return fail(juce::String::fromUTF8(message.c_str()));
}

juce::String FileRendering::getFailure() const
{
    // A failed load is recognized by the name label still holding the sentinel set at the start of
    // loadFile.
    return fileLabel.getText() == "ERROR:" ? fileParams.getText() : juce::String();
}

juce::String FileRendering::getFileName() const
{
    return fileLabel.getText();
}

int FileRendering::getIconIndex() const
{
    return fileImage.getImageIndex();
}

void FileRendering::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffffffff));
}

void FileRendering::resized()
{
    const int w = getWidth();
    // The 120-by-120 icon sits at the left inside the 144-high box, and both labels start at
    // x=144; at a width of 600 each label is 432 wide.
    fileImage.setBounds(16, 24, 120, 120);
    fileBox.setBounds(8, 8, w - 16, 144);
    fileLabel.setBounds(144, 24, w - 168, 24);
    fileParams.setBounds(144, 64, w - 168, 72);
}
