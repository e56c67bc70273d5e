#include "app/application/CursorStart.h"

#include <system_error>

namespace cursorstart
{
EarlyTextCursor::EarlyTextCursor()
{
    // Without a thread nothing is lost: the first editor makes the cursor, as before.
    try
    {
        // The framework shares a standard cursor among all who ask for it while one of them holds it.
        making = std::thread([this] { cursor = juce::MouseCursor(juce::MouseCursor::IBeamCursor); });
    }
    catch (const std::system_error&)
    {
    }
}

EarlyTextCursor::~EarlyTextCursor()
{
    wait();
}

const juce::MouseCursor& EarlyTextCursor::wait()
{
    if (making.joinable())
        making.join();
    return cursor;
}
} // namespace cursorstart
