#pragma once

#include <functional>

namespace kvutils
{
/**
    For tests: runs in writeNewBinaryFile after the name was found free and
    the bytes were written beside it, just before they are linked to the
    name, where another process may put something at the name first. Set
    it around one call on one thread; an empty function removes it.
*/
void setBeforeNewFileLink(std::function<void()> hook);
} // namespace kvutils
