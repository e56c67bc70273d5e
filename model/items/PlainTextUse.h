#pragma once

namespace kvdoc
{
/**
    While one of these lives on a thread, the item writer may write items
    that hold decrypted plain text: their bytes go into a cipher, a digest or
    a comparison and are not kept. Everywhere else such items are refused.
*/
class PlainTextUse
{
public:
    PlainTextUse();
    ~PlainTextUse();
    PlainTextUse(const PlainTextUse&) = delete;
    PlainTextUse& operator=(const PlainTextUse&) = delete;

    /** True while a PlainTextUse lives on the calling thread. */
    static bool active();
};
} // namespace kvdoc
