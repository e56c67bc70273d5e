#pragma once

#include <thread>

namespace cryptostart
{
/**
    OpenSSL reads its configuration and sets up its default provider at its
    first use, which at start is the card's first read, after the window is
    made. Made before the window, this has that done on a thread of its own
    meanwhile; OpenSSL does its set-up once, so a use on another thread waits
    for it instead of doing it again. OpenSSL reads the environment as it sets
    itself up: nothing may change the environment while the thread runs. The
    thread is waited for when the object goes.
*/
class EarlyCryptoSetUp
{
public:
    EarlyCryptoSetUp();
    ~EarlyCryptoSetUp();

    EarlyCryptoSetUp(const EarlyCryptoSetUp&) = delete;
    EarlyCryptoSetUp& operator=(const EarlyCryptoSetUp&) = delete;

    /** True once OpenSSL's set-up succeeded here; waits for it. */
    bool succeeded();

private:
    std::thread setUp;
    bool done = false;
};
} // namespace cryptostart
