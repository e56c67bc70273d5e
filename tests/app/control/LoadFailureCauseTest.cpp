// A file that cannot be loaded is refused with its own cause, never with an
// error left behind by an earlier call.

#include "tests/app/control/ControllerTestSupport.h"

#include <cerrno>

namespace
{
using controllertest::ControllerFixture;

class LoadFailureCauseTest : public ControllerFixture
{
protected:
    /** The text of the refusal shown for the path, loaded while errno holds an unrelated error. */
    juce::String refusalFor(const juce::File& path)
    {
        errno = EAGAIN;
        controller->loadDocumentFile(path.getFullPathName());
        juce::String text;
        guitest::pumpMessagesUntil(
            [&]
            {
                for (auto* window : controllertest::alertWindows())
                    if (window->getName() == "Error: ")
                        text = window->getDescription();
                return text.isNotEmpty();
            },
            30000);
        dismissAlerts();
        return text;
    }
};

TEST_F(LoadFailureCauseTest, EachRefusalNamesItsRealCause)
{
    makeController();
    const auto empty = folder.getChildFile("empty.kvx");
    ASSERT_TRUE(empty.create());
    const auto inside = folder.getChildFile("inside.kvx");
    ASSERT_TRUE(inside.createDirectory());

    const struct
    {
        juce::File path;
        const char* opening;
        const char* cause;
    } rows[] = {
        { empty, "Failed to read the file: ", "the file is empty (0 bytes)" },
        { folder.getChildFile("none.kvx"), "Failed to open file: ", "No such file or directory" },
        { inside, "Failed to open file: ", "Is a directory" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path.getFullPathName());
        const auto text = refusalFor(row.path);
        EXPECT_TRUE(text.contains(row.opening + row.path.getFullPathName() + "\n" + row.cause)) << text;
        EXPECT_FALSE(text.contains("Resource temporarily unavailable")) << text;
    }
    EXPECT_TRUE(controller->document.text().empty());
}
} // namespace
