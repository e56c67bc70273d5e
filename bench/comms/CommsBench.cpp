// A 250 MiB document fetched from the portal emulator on 127.0.0.1 through
// the comms manager, beside plain libcurl fetching as the comms manager does:
// the same library (loaded on first use), the same transfer options, the
// reply written into a string of its own reserved for the announced length as
// the comms manager's is; the two take turns at going first, in the same run.
// The emulator runs in a process of its own, as the
// portal does: in the bench's process its serving threads and its copy of the
// reply would share the allocator and the cores with the client measured,
// and slowed plain libcurl (the anchor) most.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"

#include "model/base/LargeBuffer.h"
#include "services/comms/CommsManager.h"
#include "tools/portal/DocumentModel.h"
#include "tools/portal/PortalEmulator.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
using tarnilbench::AnchoredFigure;

constexpr double rateGoal = 0.8;
const std::string documentPath = "/account/owner/8.0.0.0.1/store/1/tarnil/BENCH.kvx/*";
const std::string requestBody = "Bench";

std::size_t documentSize()
{
    return tarnilbench::benchSize(std::size_t(250) << 20, std::size_t(1) << 20);
}

/** Serves every document request with the large document until the bench's end of the line closes. */
[[noreturn]] void serveLargeDocument(int addressOut, int benchGone)
{
    kvportal::installDocumentModel();
    kvportal::PortalEmulator emulator;
    emulator.loadWorld(kvportal::World::generate(kvportal::smallWorld()));
    emulator.start();
    std::string document(documentSize(), '\0');
    for (std::size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    kvportal::FaultRule rule;
    rule.route = kvportal::Route::StoreDocument;
    rule.times = -1;
    rule.action = kvportal::FaultAction::status(200, document);
    emulator.addFault(rule);
    const std::string address = emulator.baseUrl() + "\n";
    if (::write(addressOut, address.data(), address.size()) == static_cast<ssize_t>(address.size()))
    {
        char byte = 0;
        while (::read(benchGone, &byte, 1) > 0)
        {
        }
    }
    emulator.stop();
    // The bench's copy of its objects is not this process's to destroy.
    ::_exit(0);
}

/** The emulator in a process of its own, made while the bench has one thread; it ends with the bench. */
class EmulatorProcess
{
public:
    EmulatorProcess()
    {
        int address[2] = { -1, -1 };
        int line[2] = { -1, -1 };
        if (threadCount() != 1)
            throw std::runtime_error("the emulator's process is made while the bench has one thread");
        if (::pipe(address) != 0 || ::pipe(line) != 0)
            throw std::runtime_error("no pipe for the emulator's process");
        child = ::fork();
        if (child < 0)
            throw std::runtime_error("the emulator's process did not start");
        if (child == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(address[0]);
            ::close(line[1]);
            serveLargeDocument(address[1], line[0]);
        }
        ::close(address[1]);
        ::close(line[0]);
        benchEnd = line[1];
        char byte = 0;
        while (::read(address[0], &byte, 1) == 1 && byte != '\n')
            url += byte;
        ::close(address[0]);
        if (url.empty())
            throw std::runtime_error("the emulator's process did not serve");
    }

    ~EmulatorProcess()
    {
        ::close(benchEnd);
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    const std::string& baseUrl() const { return url; }

private:
    static int threadCount()
    {
        int count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }

    pid_t child = -1;
    int benchEnd = -1;
    std::string url;
};

/** The emulator's process, made at the first bench that needs it. */
const EmulatorProcess& portal()
{
    static const EmulatorProcess emulator;
    return emulator;
}

/** Where plain libcurl writes: a string it owns, reserved on the first bytes for the length the reply announces. */
struct PlainReply
{
    CURL* transfer = nullptr;
    std::string bytes;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto* reply = static_cast<PlainReply*>(userData);
    const std::size_t incoming = size * count;
    if (reply->bytes.empty())
    {
        curl_off_t announced = -1;
        curl_easy_getinfo(reply->transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        kvdoc::reserveLargeBuffer(reply->bytes,
                                  std::max(incoming, static_cast<std::size_t>(std::max<curl_off_t>(announced, 0))));
    }
    reply->bytes.append(data, incoming);
    return incoming;
}

std::size_t feed(char* area, std::size_t size, std::size_t count, void* userData)
{
    auto* left = static_cast<std::string*>(userData);
    const std::size_t chunk = std::min(left->size(), size * count);
    left->copy(area, chunk);
    left->erase(0, chunk);
    return chunk;
}

/** The same request with plain libcurl and the comms manager's transfer options; the reply's length. */
std::size_t plainCurlFetch(const std::string& url)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    PlainReply reply;
    reply.transfer = easy.get();
    std::string body = requestBody;
    curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_TCP_KEEPALIVE, 0L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, &feed);
    curl_easy_setopt(easy.get(), CURLOPT_READDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    if (curl_easy_perform(easy.get()) != CURLE_OK)
        throw std::runtime_error("plain libcurl fetch failed");
    return reply.bytes.size();
}

void BM_FetchLargeDocument(benchmark::State& state)
{
    const EmulatorProcess& emulator = portal();
    kvcomm::CommsManager comms("kavro002", emulator.baseUrl());
    AnchoredFigure figure(AnchoredFigure::Goal::rateAtLeast, rateGoal, "plain libcurl fetching as the program does");
    long round = 0;
    for (auto _ : state)
    {
        std::size_t plainSize = documentSize();
        std::size_t ourSize = 0;
        int result = 0;
        const auto [ours, plain] = tarnilbench::inTurn(
            round++,
            [&]
            {
                std::string reply;
                const tarnilbench::Spent spent =
                    tarnilbench::spentOn([&] { result = comms.request(documentPath, requestBody, reply); });
                ourSize = reply.size();
                return spent;
            },
            [&]
            { return tarnilbench::spentOn([&] { plainSize = plainCurlFetch(emulator.baseUrl() + documentPath); }); });
        if (result != kvcomm::CommsManager::successWithReply || ourSize != documentSize())
        {
            state.SkipWithError(("comms manager fetch failed: " + comms.getLastMessage()).c_str());
            break;
        }
        if (plainSize != documentSize())
        {
            state.SkipWithError("plain libcurl fetch incomplete");
            break;
        }
        state.SetIterationTime(ours.wall);
        figure.add(ours, plain);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentSize()));
    figure.report(state);
}

/**
    The emulator's own serving: plain libcurl fetching the large document,
    beside the fastest the emulator served it before it streamed what it
    holds (57 MB/s), so that a fetch benchmark measures the client.
*/
void BM_EmulatorServesLargeDocument(benchmark::State& state)
{
    constexpr double earlierBytesPerSecond = 57e6;
    const EmulatorProcess& emulator = portal();
    AnchoredFigure figure(AnchoredFigure::Goal::rateAtLeast, 10.0, "the emulator's earlier 57 MB/s");
    for (auto _ : state)
    {
        std::size_t plainSize = 0;
        const auto plain = tarnilbench::spentOn([&] { plainSize = plainCurlFetch(emulator.baseUrl() + documentPath); });
        if (plainSize != documentSize())
        {
            state.SkipWithError("plain libcurl fetch incomplete");
            break;
        }
        state.SetIterationTime(plain.wall);
        figure.add(plain.wall, static_cast<double>(documentSize()) / earlierBytesPerSecond);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * documentSize()));
    figure.report(state);
}
} // namespace

BENCHMARK(BM_EmulatorServesLargeDocument)
    ->UseManualTime()
    ->Iterations(tarnilbench::smokeRun() ? 1 : 5)
    ->Unit(benchmark::kMillisecond);

// Twenty rounds, each side first in ten: with five, one side went first in three and runs swung from 0.6x to 3.4x;
// with ten, three runs still spread over 0.2x on a loaded machine.
BENCHMARK(BM_FetchLargeDocument)
    ->UseManualTime()
    ->Iterations(tarnilbench::roundsInTurn(20))
    ->Unit(benchmark::kMillisecond);
