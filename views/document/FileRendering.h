#pragma once

#include "views/buttons/MultiImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

class AppController;

/**
    Content that is neither PDF nor text (an attached file, or another kind of
    file being imported): holds the file's bytes, which the Document view
    hands on as the document content, and shows a box with a type icon, the
    file name and its size. Failures show in the box itself ("ERROR:" as the
    name, the reason on the size line). Message thread only.
*/
class FileRendering : public juce::Component
{
public:
    explicit FileRendering(AppController* controller);
    ~FileRendering() override;

    /** Reads the whole file into the bytes and fills the box; false (the reason in the box) when it could not. */
    bool loadFile(const juce::File& file);
    /** The reason the last load failed; empty after a load that succeeded. */
    juce::String getFailure() const;
    /** The refusal of a file larger than a document can carry. */
    static juce::String tooLargeText(const std::string& fullPath, juce::int64 size);
    /** For bytes already set: shows the name, the byte count and the icon of the name's extension. */
    void showFileInfo(const juce::String& fileName);

    const std::string& getBytes() const { return bytes; }
    void setBytes(const std::string& newBytes) { bytes = newBytes; }
    juce::String getFileName() const;
    /** The index of the type icon shown. */
    int getIconIndex() const;

    /** The icon of a name: from its last "." on, lower-cased, by its first four characters. */
    static int iconIndexForExtension(const juce::String& extension);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::String sizeLine(juce::int64 byteCount) const;
    bool fail(const juce::String& reason);

    std::string bytes;
    juce::MultiImageButton fileImage { "FileImage" };
    juce::GroupComponent fileBox { "fileBox", TRANS("file") };
    juce::Label fileParams { "fileParams", TRANS("...file \nmeta\ndata...") };
    juce::Label fileLabel { "fileLabel", TRANS("...file name...") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileRendering)
};
