// kavro-portal as a child process: the world command, serve's start-up line, port file, seeding,
// control endpoints, request log, state on SIGTERM, and the exit codes.

#include "PortalTestSupport.h"

#include "model/base/RegexCache.h"
#include "tools/portal/RawSocketFault.h"

#include <gtest/gtest.h>

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace portaltest;
namespace fs = std::filesystem;

namespace
{
/** kavro-portal running as a child, its standard output read line by line. */
class ChildProcess
{
public:
    // Forks and execs kavro-portal with the given arguments. The child's standard output goes into
    // a pipe and its standard input comes from /dev/null. If pipe() fails, nothing is started and
    // pid stays -1.
    explicit ChildProcess(const std::vector<std::string>& arguments)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        pid = ::fork();
        // In the child, stdout is wired to the pipe's write end before exec replaces the process
        // image; exit code 127 marks an exec that failed.
        if (pid == 0)
        {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            const int nothing = ::open("/dev/null", O_RDWR);
            ::dup2(nothing, STDIN_FILENO);
            ::close(pipeEnds[0]);
            // execv needs a null-terminated array of char pointers; the pointers stay valid
            // because the argument strings live until exec replaces the process.
            std::vector<char*> argv { const_cast<char*>(KAVRO_PORTAL_PATH) };
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(KAVRO_PORTAL_PATH, argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // The parent has already closed its copy of the write end, so a read sees end-of-file once
        // the child's output closes.
        output = pipeEnds[0];
    }

    // Kills and reaps any child that waitExit has not seen end, so a failing test leaves no
    // running server or zombie behind.
    ~ChildProcess()
    {
        if (pid > 0 && !exited)
        {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (output >= 0)
            ::close(output);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /** The next line of standard output; empty at the end or after the timeout. */
    std::string readLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Reads in chunks until a whole line is buffered or the deadline passes; each poll waits
        // at most 100 ms, so the deadline is checked again often.
        while (pending.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            pollfd watched { output, POLLIN, 0 };
            if (::poll(&watched, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            // Zero means the child closed its output and a negative value is a read error; either
            // one ends the wait, and a trailing partial line stays in pending without being
            // returned.
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t end = pending.find('\n');
        if (end == std::string::npos)
            return std::string();
        const std::string line = pending.substr(0, end);
        // Bytes after the newline stay in pending for the next call.
        pending.erase(0, end + 1);
        return line;
    }

    void signal(int number) const { ::kill(pid, number); }

    /** The exit code, or -1 when the child did not end in time. */
    int waitExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            // WNOHANG checks without blocking, and the loop sleeps 20 ms between checks until the
            // deadline.
            if (::waitpid(pid, &status, WNOHANG) == pid)
            {
                exited = true;
                // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9)
                // gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid = -1;
    int output = -1;
    bool exited = false;
    // Bytes already read from the pipe but not yet returned as a line.
    std::string pending;
};

// Runs a command to its end and returns its exit code, or -1 after two minutes, in which case the
// destructor kills the child.
int exitCodeOf(const std::vector<std::string>& arguments)
{
    ChildProcess child(arguments);
    return child.waitExit(std::chrono::seconds(120));
}

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so afterwards the array holds the path of the
        // folder it created.
        char pattern[] = "/tmp/kavro-portal-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        world = folder + "/world";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps cleanup from throwing when removal fails.
        fs::remove_all(folder, ignored);
    }

    void makeWorld()
    {
        // Builds the world folder from the demo description; the tests that serve call this first.
        ASSERT_EQ(exitCodeOf({ "world", "--from", std::string(KAVRO_PORTAL_DEMO_DIR) + "/world.json", "--out", world }),
                  0);
    }

    /** Starts serve and reads its start-up line; the port it names. */
    int serve(ChildProcess& child, std::string& line)
    {
        line = child.readLine(std::chrono::seconds(120));
        boost::xpressive::smatch parts;
        const bool matched = boost::xpressive::regex_match(
            line, parts,
            kvutils::compiledRegex("kavro-portal listening on http://127\\.0\\.0\\.1:(\\d+)/portal \\(world demo, 5 "
                                   "persons, 4 documents\\)"));
        EXPECT_TRUE(matched) << line;
        return matched ? std::stoi(parts[1].str()) : 0;
    }

    std::string folder;
    std::string world;
};

TEST_F(CliTest, ServeTellsItsPortSeedsOnceAndSavesTheStateOnStop)
{
    makeWorld();
    const std::string state = world + "/state";
    const std::string portFile = folder + "/port";
    int port = 0;
    std::string listing;
    {
        // Port 0 lets the system choose a free port, so the port file must hold that same number
        // followed by a newline.
        ChildProcess child({ "serve", "--world", world, "--state", state, "--port", "0", "--port-file", portFile });
        std::string line;
        port = serve(child, line);
        ASSERT_GT(port, 0);
        EXPECT_EQ(readWhole(portFile), std::to_string(port) + "\n");
        const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/portal";
        // The first line of the listing counts what seeding put into Bob's store 0.
        listing = httpRequest(base + "/account/owner/8.0.0.0.2/store/0/list", placeholderBody).body;
        EXPECT_EQ(listing.substr(0, listing.find('\n')), "# store 0 of 8.0.0.0.2: 3 documents");
        // Seeding also leaves the documents' .kvx files in the senders' home folders.
        EXPECT_TRUE(fs::exists(world + "/home/alice/AD-2027-001_Service contract 2027.kvx"));
        EXPECT_TRUE(fs::exists(world + "/home/carol/CP-17_Newsletter December.kvx"));
        // SIGTERM must end the server with exit code 0, and the state file must exist afterwards.
        child.signal(SIGTERM);
        EXPECT_EQ(child.waitExit(std::chrono::seconds(60)), 0);
    }
    ASSERT_TRUE(fs::exists(state + "/state.json"));

    // A second start goes on from the state: nothing is seeded again.
    ChildProcess again({ "serve", "--world", world, "--state", state, "--port", "0" });
    std::string line;
    const int secondPort = serve(again, line);
    ASSERT_GT(secondPort, 0);
    const std::string secondListing =
        httpRequest("http://127.0.0.1:" + std::to_string(secondPort) + "/portal/account/owner/8.0.0.0.2/store/0/list",
                    placeholderBody)
            .body;
    // The listing from the restored state matches the first one, which shows that no second
    // seeding added documents.
    EXPECT_EQ(secondListing, listing);
    // SIGINT stops the server with exit code 0 as well.
    again.signal(SIGINT);
    EXPECT_EQ(again.waitExit(std::chrono::seconds(60)), 0);

    ChildProcess show({ "show", "--state", state, "--world", world });
    // show prints the saved state, and its first line is the accounts heading.
    EXPECT_EQ(show.readLine(std::chrono::seconds(60)), "accounts");
    EXPECT_EQ(show.waitExit(std::chrono::seconds(60)), 0);
}

TEST_F(CliTest, ASecondEmulatorOnTheSamePortExitsThreeAndTheFirstServesAlone)
{
    makeWorld();
    const std::string state = world + "/state";
    ChildProcess first({ "serve", "--world", world, "--state", state, "--port", "0" });
    std::string line;
    const int port = serve(first, line);
    ASSERT_GT(port, 0);
    // The first server's listing is the reference that every later request on this port must
    // match.
    const std::string listUrl =
        "http://127.0.0.1:" + std::to_string(port) + "/portal/account/owner/8.0.0.0.2/store/0/list";
    const std::string listing = httpRequest(listUrl, placeholderBody).body;

    // Same world, same state folder, same port: as a second holder's demo would start it.
    EXPECT_EQ(exitCodeOf({ "serve", "--world", world, "--state", state, "--port", std::to_string(port) }), 3);
    // Every request still reaches the first: a shared port would hand some of them to another process.
    for (int request = 0; request < 8; ++request)
        EXPECT_EQ(httpRequest(listUrl, placeholderBody).body, listing);

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitExit(std::chrono::seconds(60)), 0);
    // The port is free again at once, though the connections above may still linger in TIME_WAIT.
    ChildProcess again({ "serve", "--world", world, "--state", state, "--port", std::to_string(port) });
    // A new server on the very same port must start and name that port, so the first server's exit
    // leaves the port usable.
    EXPECT_EQ(serve(again, line), port);
    again.signal(SIGTERM);
    EXPECT_EQ(again.waitExit(std::chrono::seconds(60)), 0);
}

TEST_F(CliTest, ControlEndpointsAndTheRequestLogFile)
{
    makeWorld();
    const std::string log = folder + "/requests.jsonl";
    ChildProcess child({ "serve", "--world", world, "--port", "0", "--control", "--log", log });
    std::string line;
    const int port = serve(child, line);
    ASSERT_GT(port, 0);
    const std::string host = "http://127.0.0.1:" + std::to_string(port);

    // The control endpoint adds a fault that answers the next directory request with 503; the
    // request after it is real again.
    const HttpReply added =
        httpRequest(host + "/_emulator/faults",
                    R"({"route": "directory", "action": "status", "status": 503, "body": "later"})", "POST");
    EXPECT_EQ(added.status, 200) << added.body;
    EXPECT_EQ(httpRequest(host + "/portal/community/*/directory", "").status, 503);
    EXPECT_EQ(httpRequest(host + "/portal/community/*/directory", "").status, 200);
    // An unknown action is refused with 400.
    EXPECT_EQ(httpRequest(host + "/_emulator/faults", R"({"action": "explode"})", "POST").status, 400);

    const HttpReply state = httpRequest(host + "/_emulator/state", "");
    ASSERT_EQ(state.status, 200);
    EXPECT_NE(state.body.find("\"Service contract 2027\""), std::string::npos);
    const HttpReply requests = httpRequest(host + "/_emulator/requests?since=0", "");
    ASSERT_EQ(requests.status, 200);
    // The request log shows the directory call but none of the /_emulator control calls.
    EXPECT_NE(requests.body.find("\"route\":\"directory\""), std::string::npos);
    EXPECT_EQ(requests.body.find("_emulator"), std::string::npos);

    // Reset keeps the seeded document: the state still names it afterwards.
    EXPECT_EQ(httpRequest(host + "/_emulator/reset", "{}", "POST").status, 200);
    EXPECT_NE(httpRequest(host + "/_emulator/state", "").body.find("\"Service contract 2027\""), std::string::npos);

    child.signal(SIGTERM);
    EXPECT_EQ(child.waitExit(std::chrono::seconds(60)), 0);
    // The log file holds transmit entries although this test sent no transmit, so requests made
    // during seeding are logged too, along with the injected 503.
    const std::string logged = readWhole(log);
    EXPECT_NE(logged.find("\"route\":\"transmit\""), std::string::npos);
    EXPECT_NE(logged.find("\"status\":503"), std::string::npos);
}

TEST_F(CliTest, ServesHttpsWithTheWorldsOwnCertificateAndFullVerification)
{
    makeWorld();
    ChildProcess child({ "serve", "--world", world, "--port", "0", "--tls", world + "/tls/server.cert.pem",
                         world + "/tls/server.key.pem" });
    const std::string line = child.readLine(std::chrono::seconds(120));
    boost::xpressive::smatch parts;
    // This test checks only the URL part of the start-up line, so it uses regex_search rather than
    // regex_match.
    ASSERT_TRUE(
        boost::xpressive::regex_search(line, parts, kvutils::compiledRegex("https://127\\.0\\.0\\.1:(\\d+)/portal")))
        << line;
    const std::string base = "https://127.0.0.1:" + parts[1].str() + "/portal";
    // Seeded over TLS too, before the line came.
    const HttpReply listing = httpRequest(base + "/account/owner/8.0.0.0.2/store/0/list", placeholderBody, "", 30,
                                          world + "/tls/ca.cert.pem");
    // The client checks the server against the world's CA file; CURLE_OK means the handshake and
    // the verification both passed.
    EXPECT_EQ(listing.code, CURLE_OK);
    EXPECT_EQ(listing.body.substr(0, listing.body.find('\n')), "# store 0 of 8.0.0.0.2: 3 documents");
    // Without the world's CA the certificate is not trusted.
    EXPECT_NE(httpRequest(base + "/community/*/directory", "", "", 30, "/dev/null").code, CURLE_OK);
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitExit(std::chrono::seconds(60)), 0);
}

TEST_F(CliTest, ExitCodesTellUsagePortInUseAndUnreadableWorlds)
{
    // No command, an unknown command, serve without --world, and a port above 65535 all give exit
    // code 2.
    EXPECT_EQ(exitCodeOf({}), 2);
    EXPECT_EQ(exitCodeOf({ "explode" }), 2);
    EXPECT_EQ(exitCodeOf({ "serve" }), 2);
    EXPECT_EQ(exitCodeOf({ "serve", "--world", folder, "--port", "70000" }), 2);
    // A missing world folder or source file gives exit code 4, whatever the command.
    EXPECT_EQ(exitCodeOf({ "serve", "--world", folder + "/none" }), 4);
    EXPECT_EQ(exitCodeOf({ "world", "--from", folder + "/none.json", "--out", world }), 4);
    EXPECT_EQ(exitCodeOf({ "directory", "--world", folder + "/none" }), 4);

    makeWorld();
    // The world is there already: only --force replaces it.
    EXPECT_EQ(exitCodeOf({ "world", "--from", std::string(KAVRO_PORTAL_DEMO_DIR) + "/world.json", "--out", world }), 1);

    // A raw socket that accepts and stays silent holds the port, so serve on that port exits 3.
    kvportal::RawSocketFault taken(kvportal::RawSocketFault::Mode::silent);
    const int port = taken.start();
    EXPECT_EQ(exitCodeOf({ "serve", "--world", world, "--port", std::to_string(port) }), 3);

    const std::string state = folder + "/broken-state";
    fs::create_directories(state);
    // A state.json that is not valid JSON makes both serve and show exit 4.
    std::ofstream(state + "/state.json") << "{ broken";
    EXPECT_EQ(exitCodeOf({ "serve", "--world", world, "--state", state, "--port", "0" }), 4);
    EXPECT_EQ(exitCodeOf({ "show", "--state", state }), 4);
}

} // namespace
