// The file rendering: a real file read into the box, the failures shown in
// the box, and the type icon chosen by extension.

#include "views/document/FileRendering.h"
#include "tests/views/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Returns "<missing>" when no label has that name, so a lost label fails the comparison below
// instead of dereferencing null.
juce::String labelText(FileRendering& rendering, const char* name)
{
    auto* label = doctest::findChild<juce::Label>(rendering, name);
    return label != nullptr ? label->getText() : juce::String("<missing>");
}

TEST(FileRendering, LoadsAFileAndShowsNameSizeAndIcon)
{
    doctest::ScratchFolder scratch("file");
    // Bytes of index * 7 wrap through every char value, zeros included, so the later comparison
    // with getBytes shows the file is read as raw binary of its exact length.
    std::string content(3000, '\0');
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<char>(index * 7);
    const auto file = scratch.write("report.xlsx", content);

    FileRendering rendering(nullptr);
    rendering.setSize(600, 300);
    EXPECT_TRUE(rendering.loadFile(file));
    EXPECT_EQ(rendering.getBytes(), content);
    EXPECT_EQ(rendering.getFileName(), "report.xlsx");
    // The size line ends in a newline; the extension test expects the same form for 2048 bytes.
    EXPECT_EQ(labelText(rendering, "fileParams"), "3000 bytes\n");
    EXPECT_EQ(rendering.getIconIndex(), 1);
    guitest::saveSnapshot(rendering, "document_file_rendering");
}

TEST(FileRendering, FailuresShowInTheBox)
{
    doctest::ScratchFolder scratch("file-fail");
    FileRendering rendering(nullptr);

    // An empty file counts as a failed read rather than an empty attachment: the name becomes
    // "ERROR:", the bytes stay empty and the icon is 3, the one unknown extensions also get.
    const auto empty = scratch.write("empty.doc", "");
    EXPECT_FALSE(rendering.loadFile(empty));
    EXPECT_EQ(rendering.getFileName(), "ERROR:");
    EXPECT_EQ(labelText(rendering, "fileParams"), "Failed to read the file: " + empty.getFullPathName() + "\n");
    EXPECT_TRUE(rendering.getBytes().empty());
    EXPECT_EQ(rendering.getIconIndex(), 3);

    const auto missing = scratch.file("missing.doc");
    // Bytes are set first so the check below shows that a failed load clears what was held before.
    rendering.setBytes("old");
    EXPECT_FALSE(rendering.loadFile(missing));
    EXPECT_EQ(rendering.getFileName(), "ERROR:");
    // Only the start is compared, so any text after the path and its newline is allowed.
    EXPECT_TRUE(
        labelText(rendering, "fileParams").startsWith("Failed to open file: " + missing.getFullPathName() + "\n"));
    EXPECT_TRUE(rendering.getBytes().empty());
}

TEST(FileRendering, IconFollowsTheExtensionFamily)
{
    // The cases show that the extension is matched whatever its case, only the part after the last
    // dot counts ("a.b.xlsm" gives 1), and a name without a dot, even "doc", gets 3.
    const struct
    {
        const char* name;
        int icon;
    } cases[] = {
        { "letter.DOCX", 0 }, { "letter.doc", 0 }, { "sheet.xls", 1 }, { "slides.pptx", 2 },
        { "archive.zip", 3 }, { "README", 3 },     { "doc", 3 },       { "a.b.xlsm", 1 },
    };
    FileRendering rendering(nullptr);
    // The bytes are set once; showFileInfo changes only name and icon, so the size label reads
    // 2048 for every case.
    rendering.setBytes(std::string(2048, 'z'));
    for (const auto& entry : cases)
    {
        rendering.showFileInfo(entry.name);
        EXPECT_EQ(rendering.getIconIndex(), entry.icon) << entry.name;
        EXPECT_EQ(rendering.getFileName(), entry.name);
        EXPECT_EQ(labelText(rendering, "fileParams"), "2048 bytes\n");
    }
}

} // namespace
