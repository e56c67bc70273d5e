#include "app/application/InstanceServer.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace singleinstance
{
namespace
{
// A second start that connects and then says nothing cannot hold the channel longer than this.
constexpr int peerSeconds = 5;
} // namespace

struct Reply::Exchange
{
    enum class Word
    {
        none,
        taken,
        refused
    };

    /** True when given is the word: none was said before. */
    bool say(Word given)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (word != Word::none)
            return word == given;
        word = given;
        said.notify_all();
        return true;
    }

    /** The server stops: a line not taken by now is not taken any more. */
    void abandon()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        if (word == Word::none)
            word = Word::refused;
        said.notify_all();
    }

    /** Waits for the word, the server's stop or the limit, which refuses the line; the word said. */
    Word await(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!said.wait_for(lock, limit, [this] { return word != Word::none; }))
            word = Word::refused;
        return word;
    }

    bool wasAbandoned()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return abandoned;
    }

private:
    std::mutex mutex;
    std::condition_variable said;
    Word word = Word::none;
    bool abandoned = false;
};

Reply::Reply(std::shared_ptr<Exchange> shared) : exchange(std::move(shared)) {}

Reply::~Reply()
{
    refuse();
}

bool Reply::take()
{
    return exchange->say(Exchange::Word::taken);
}

void Reply::refuse()
{
    exchange->say(Exchange::Word::refused);
}

InstanceServer::InstanceServer(FileDescriptor socket, std::string socketPath)
    : listening(std::move(socket)), path(std::move(socketPath))
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) == 0)
    {
        device = status.st_dev;
        inode = status.st_ino;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) == 0)
    {
        wakeRead = FileDescriptor(pipe[0]);
        wakeWrite = FileDescriptor(pipe[1]);
    }
}

InstanceServer::~InstanceServer()
{
    stop();
}

void InstanceServer::withdraw()
{
    // Once: after the listening socket is closed its inode may be given to another instance's socket.
    if (withdrawn)
        return;
    withdrawn = true;
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_dev == device &&
        status.st_ino == inode)
        ::unlink(path.c_str());
}

void InstanceServer::start(Handler onCommandLine, std::chrono::milliseconds limit)
{
    if (thread.joinable() || !listening.isValid() || !wakeRead.isValid())
        return;
    handler = std::move(onCommandLine);
    replyLimit = limit;
    thread = std::thread([this] { run(); });
}

void InstanceServer::stop()
{
    // The socket goes before any sender is let go unanswered: one that looks again finds no instance here.
    withdraw();
    {
        const std::lock_guard<std::mutex> lock(stopping);
        stopped = true;
        if (waiting != nullptr)
            waiting->abandon();
        // A sender that is still talking (or keeps still) is cut off, not waited for: each byte it sends would
        // restart the wait on it, and the stop must never hold the thread that calls it.
        if (serving >= 0)
            ::shutdown(serving, SHUT_RDWR);
    }
    if (thread.joinable())
    {
        const char wake = 0;
        while (::write(wakeWrite.get(), &wake, 1) < 0 && errno == EINTR)
        {
        }
        thread.join();
    }
    // The connections still queued are refused with it.
    listening = FileDescriptor();
}

void InstanceServer::run()
{
    for (;;)
    {
        pollfd watched[2] = { { listening.get(), POLLIN, 0 }, { wakeRead.get(), POLLIN, 0 } };
        if (::poll(watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        FileDescriptor connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.isValid())
            serve(connection.get());
    }
}

void InstanceServer::serve(int connection)
{
    {
        const std::lock_guard<std::mutex> lock(stopping);
        if (stopped)
            return;
        serving = connection;
    }
    serveConnection(connection);
    const std::lock_guard<std::mutex> lock(stopping);
    serving = -1;
}

void InstanceServer::serveConnection(int connection)
{
    limitWaiting(connection, peerSeconds);
    if (!peerIsSameUser(connection))
        return;
    const auto message = receiveMessage(connection);
    if (!message)
        return;
    auto exchange = std::make_shared<Reply::Exchange>();
    {
        const std::lock_guard<std::mutex> lock(stopping);
        if (stopped)
            return;
        waiting = exchange;
    }
    handler(lineFromBytes(*message), std::make_shared<Reply>(exchange));
    const auto word = exchange->await(replyLimit);
    {
        const std::lock_guard<std::mutex> lock(stopping);
        waiting.reset();
    }
    // A line is acknowledged only when it will be acted on. An instance that ends lets the sender go unanswered
    // (it finds no instance when it looks again); one that goes on says no, and the sender goes on by itself.
    if (word == Reply::Exchange::Word::taken)
        ::send(connection, &acknowledgement, 1, MSG_NOSIGNAL);
    else if (!exchange->wasAbandoned())
        ::send(connection, &denial, 1, MSG_NOSIGNAL);
}
} // namespace singleinstance
