// The open document's own rules: a copy stands for the text of its generation only, a late result never
// replaces a newer document, and the file's path is put back with the text.

#include "app/control/document/OpenDocument.h"
#include "app/control/common/BackgroundWork.h"
#include "services/parser/DocumentCopy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class OpenDocumentTest : public ::testing::Test
{
protected:
    BackgroundWork work;
    OpenDocument document { work, {} };
};

TEST_F(OpenDocumentTest, ACopyStandsForTheTextOfItsGenerationOnly)
{
    document.setText("first text of the document");
    const auto copy = std::make_shared<kvinterfaces::DocumentCopy>();
    document.setCopy(copy);
    const auto first = work.documentGeneration();
    EXPECT_EQ(document.copyOf(first), copy);

    document.setText("second text of the document");
    EXPECT_NE(work.documentGeneration(), first) << "a new text is a new generation";
    EXPECT_EQ(document.copyOf(work.documentGeneration()), nullptr) << "the former text's copy stood for the new one";
    EXPECT_EQ(*document.sharedText(), "second text of the document");
}

TEST_F(OpenDocumentTest, ALateResultNeverReplacesANewerDocument)
{
    document.setText("the text the job was queued for");
    auto queuedFor = work.documentGeneration();
    document.setText("a document opened meanwhile");
    const auto late = std::make_shared<kvinterfaces::DocumentCopy>();
    EXPECT_FALSE(document.replaceIfCurrent(queuedFor, std::make_shared<const std::string>("merged"), late));
    EXPECT_EQ(document.text(), "a document opened meanwhile");
    EXPECT_NE(document.copy(), late);

    // The result of the current generation takes its place, and its text is a generation of its own.
    auto current = work.documentGeneration();
    const auto before = current;
    const auto merged = std::make_shared<kvinterfaces::DocumentCopy>();
    EXPECT_TRUE(document.replaceIfCurrent(current, std::make_shared<const std::string>("merged text"), merged));
    EXPECT_NE(current, before);
    EXPECT_EQ(current, work.documentGeneration());
    EXPECT_EQ(document.text(), "merged text");
    EXPECT_EQ(document.copyOf(current), merged);

    // A result without a new text keeps the generation and replaces only the copy.
    const auto reread = std::make_shared<kvinterfaces::DocumentCopy>();
    EXPECT_TRUE(document.replaceIfCurrent(current, nullptr, reread));
    EXPECT_EQ(current, work.documentGeneration());
    EXPECT_EQ(document.copyOf(current), reread);
}

TEST_F(OpenDocumentTest, ThePathIsPutBackWithTheText)
{
    document.setText("kept document text");
    document.setContent("kept content");
    document.setPath("/tmp/kept.kvx");
    const auto kept = document.keep();

    document.setText("not a document");
    document.setContent({});
    document.setPath("/tmp/other.kvx");
    document.restore(kept);

    EXPECT_EQ(document.text(), "kept document text");
    EXPECT_EQ(document.content(), "kept content");
    EXPECT_EQ(document.path(), "/tmp/kept.kvx");
}
} // namespace
