#pragma once

#include <thread>

namespace cryptostart
{
/**
    OpenSSL reads its configuration, sets up its default provider and loads
    its error texts at its first use, which at start is the making of the
    services, on the main thread. Made before that, this has it done on a
    thread of its own meanwhile; OpenSSL does its set-up once, so a use on
    another thread waits for it instead of doing it again. OpenSSL reads the
    environment as it sets itself up: nothing may change the environment
    until wait() returned. The thread is waited for when the object goes.
*/
/** OpenSSL's set-up as the services ask for it, done now on the calling thread; true when it succeeded. */
bool setUpNow();

class EarlyCryptoSetUp
{
public:
    EarlyCryptoSetUp();
    ~EarlyCryptoSetUp();

    EarlyCryptoSetUp(const EarlyCryptoSetUp&) = delete;
    EarlyCryptoSetUp& operator=(const EarlyCryptoSetUp&) = delete;

    /** Waits for the set-up. */
    void wait();

    /** True once OpenSSL's set-up succeeded here; waits for it. */
    bool succeeded();

private:
    std::thread setUp;
    bool done = false;
};
} // namespace cryptostart
