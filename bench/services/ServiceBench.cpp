// The signer service's whole-content operations at 1, 10, 64 and 256 MiB of
// content (create and sign at 320 MiB and 1 GiB too) on the emulated card,
// each timed beside the least crypto passes it needs, run in the same round
// over the same number of bytes, with cipher
// output written into fresh huge pages as the program's is:
//   create  one AES encryption and one digest (of the encrypted content)
//   open    one digest (of the encrypted content) and one AES decryption
//   sign    two digests: of the plain content, and of the encrypted content
//           for the check that the holder's token belongs to this content
//           (on a second thread beside the first, but processor time all
//           the same), and one write of the signed document into fresh huge
//           pages: signing returns a new document of the content's size, as
//           create returns its cipher text. The ratio against the anchor
//           without that write (the digests alone, as it was before the write
//           was counted) is reported beside: cpu_ratio_without_output,
//           anchor_without_output_cpu_ms
//   verify  at level 2: two digests (encrypted and plain) and one decryption
//   display check  what showing a signed document costs with the check of
//           its signatures and seal (the document's summary, then the check)
//           beside the summary alone and one digest of the content: the
//           check may add one digest pass and no more than a read of the
//           document
// The card's own steps (fingerprint, RSA) are outside the timed span where
// they come before the operation; the ratios show linearity across sizes.
// Wall and processor time are both reported: the goal of create and sign is
// on processor time, the others' on wall time. The
// operation and its anchor take turns at going first, over an even number of
// rounds.
// Each round follows an operation of the same size, as a user's next
// operation does: from 32 MiB on it may write into the block the last one
// handed back (below, the allocator reuses freed blocks itself). The page
// faults of each side (figure_faults, anchor_faults) show how much fresh
// memory each took.
#include "bench/AnchoredFigure.h"
#include "bench/BenchSupport.h"
#include "bench/CryptoSpeed.h"
#include "tests/services/support/SignerCardBench.h"

#include "model/base/LargeBuffer.h"
#include "security/crypto/SecureWipe.h"
#include "services/parser/DocumentParser.h"
#include "services/signer/SignatureChecker.h"
#include "services/values/Signatory.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using tarnilbench::AnchoredFigure;
using tarnilbench::CryptoPass;

constexpr std::size_t mebibyte = 1024 * 1024;
// Create and sign must stay within a tenth of the passes they cannot avoid, at every size, in processor time:
// the wall time of a pass over a gigabyte swings with what else the machine runs, its processor time much less.
constexpr double createSignGoal = 1.1;
// Verifying and the display check read the document more than once by their nature: half again is their bound.
constexpr double costGoal = 1.5;
// Opening runs its digest beside the decryption: its wall time hides what it spends, its processor time does not.
constexpr double openCpuGoal = 1.2;

std::size_t contentSize(const benchmark::State& state)
{
    return tarnilbench::benchSize(static_cast<std::size_t>(state.range(0)) * mebibyte);
}

/** Printable text with line breaks, as a contract's text would be. */
std::string textContent(std::size_t size)
{
    std::string content(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
    return content;
}

/** Alice's card in the reader; the operations need her finger verified first (readyCard). */
class ServiceBench
{
public:
    ServiceBench()
    {
        card = std::make_unique<signertest::SignerCardBench>();
        card->insert(signertest::aliceCard().image);
        card->verifyHolder();
    }

    /** The fingerprint step the card gate takes before each operation. */
    void readyCard() { card->verifyHolder(); }

    kvservice::SignerSupportService& signer() { return card->service(); }

    std::string create(const std::string& content)
    {
        std::string preSubmissionId;
        return signer().createDocument(content, preSubmissionId, true, u"", u"Lease", u"C01-contract", u"REF-1", u"");
    }

    std::string open(const std::string& document, std::string& content)
    {
        bool fetched = false, invited = false, last = false, preparing = false;
        std::u16string tokenText;
        return signer().openDocument(document, content, fetched, invited, last, preparing, tokenText);
    }

    std::string sign(const std::string& document, const std::string& content)
    {
        bool changed = false;
        return signer().signMainDocument(document, content, u"", 0, changed, u"", u"", u"", u"");
    }

    /** A document of the content, created and signed by the holder. */
    std::string signedDocument(const std::string& content)
    {
        readyCard();
        const std::string created = create(content);
        readyCard();
        return sign(created, content);
    }

    std::int32_t verify(const std::string& document)
    {
        std::vector<std::shared_ptr<kvinterfaces::Signatory>> signatories;
        return signer().verifyAllSignatures(document, 2, signatories);
    }

    /** The card's authentication service, held by the bench. */
    std::shared_ptr<kvinterfaces::IAuthenticationService> authentication()
    {
        return std::shared_ptr<kvinterfaces::IAuthenticationService>(std::shared_ptr<void>(), &card->authentication());
    }

private:
    std::unique_ptr<signertest::SignerCardBench> card;
};

/**
    Times operation per round (prepare runs untimed before it) beside the
    passes it needs over size bytes. Where the passes write an output, the
    anchor's processor time without that write is reported beside.
*/
void runAnchored(benchmark::State& state, std::size_t size, const std::vector<CryptoPass>& passes,
                 const std::function<void()>& prepare, const std::function<void()>& operation,
                 AnchoredFigure::Goal goalKind = AnchoredFigure::Goal::costAtMost, double goal = costGoal,
                 const std::function<void()>& setUp = {})
{
    AnchoredFigure figure(goalKind, goal, "least crypto passes");
    const std::string source = textContent(size);
    // The set-up's operation runs once the anchor's copy of the content is made: made after it, that copy would
    // take the memory the operation just let go, and the first round alone would need memory the process never
    // held (which the system may first have to reclaim), unlike the rounds after it and the anchor.
    if (setUp)
        setUp();
    // Page faults are counted beside the times: they do not vary with the
    // machine's load, and fresh memory is what the larger sizes pay for most.
    long figureFaults = 0;
    long anchorFaults = 0;
    double figureCpu = 0;
    double anchorCpu = 0;
    tarnilbench::Spent outputWritten;
    long round = 0;
    for (auto _ : state)
    {
        const auto [spent, least] = tarnilbench::inTurn(
            round++,
            [&]
            {
                prepare();
                const long before = tarnilbench::minorPageFaults();
                const tarnilbench::Spent operationSpent = tarnilbench::spentOn(operation);
                figureFaults += tarnilbench::minorPageFaults() - before;
                return operationSpent;
            },
            [&]
            {
                const long before = tarnilbench::minorPageFaults();
                const tarnilbench::Spent passesSpent = tarnilbench::leastPassesSpent(passes, source, &outputWritten);
                anchorFaults += tarnilbench::minorPageFaults() - before;
                return passesSpent;
            });
        state.SetIterationTime(spent.wall);
        figure.add(spent, least);
        figureCpu += spent.cpu;
        anchorCpu += least.cpu;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["content_MiB"] = static_cast<double>(size) / mebibyte;
    const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["figure_faults"] = static_cast<double>(figureFaults) / rounds;
    state.counters["anchor_faults"] = static_cast<double>(anchorFaults) / rounds;
    const double withoutOutput = anchorCpu - outputWritten.cpu;
    if (outputWritten.cpu > 0 && withoutOutput > 0)
    {
        state.counters["anchor_without_output_cpu_ms"] = 1000 * withoutOutput / rounds;
        state.counters["cpu_ratio_without_output"] = figureCpu / withoutOutput;
    }
    figure.report(state);
}

void BM_Create(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    const std::string content = textContent(size);
    runAnchored(
        state, size, { CryptoPass::aesEncrypt, CryptoPass::ripemd160 }, [&] { bench.readyCard(); },
        [&] { benchmark::DoNotOptimize(bench.create(content)); }, AnchoredFigure::Goal::cpuCostAtMost, createSignGoal,
        [&]
        {
            // Untimed, as the other figures' set-up creates their document: the first
            // operation of a process pays once for loading the library's algorithms.
            bench.readyCard();
            benchmark::DoNotOptimize(bench.create(content));
        });
}

void BM_Open(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    bench.readyCard();
    const std::string document = bench.create(textContent(size));
    std::string content;
    runAnchored(
        state, size, { CryptoPass::ripemd160, CryptoPass::aesDecrypt }, [&] { bench.readyCard(); },
        [&] { benchmark::DoNotOptimize(bench.open(document, content)); }, AnchoredFigure::Goal::cpuCostAtMost,
        openCpuGoal);
}

void BM_Sign(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    const std::string content = textContent(size);
    bench.readyCard();
    const std::string document = bench.create(content);
    runAnchored(
        state, size, { CryptoPass::ripemd160, CryptoPass::ripemd160, CryptoPass::writeOutput },
        [&] { bench.readyCard(); }, [&] { benchmark::DoNotOptimize(bench.sign(document, content)); },
        AnchoredFigure::Goal::cpuCostAtMost, createSignGoal);
}

void BM_Verify(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    const std::string content = textContent(size);
    const std::string document = bench.signedDocument(content);
    std::int32_t status = 0;
    runAnchored(
        state, size, { CryptoPass::ripemd160, CryptoPass::aesDecrypt, CryptoPass::ripemd160 },
        [&] { bench.readyCard(); }, [&] { status = bench.verify(document); });
    state.counters["status"] = status;
}

void BM_DisplayCheck(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    const std::string content = textContent(size);
    const std::string document = bench.signedDocument(content);
    const auto holder = bench.authentication()->getCurrentUser();
    kvservice::DocumentParser parser;
    // The holder's own signature binds to the card's key: the check needs no portal.
    kvservice::SignatureChecker checker(nullptr, bench.authentication());
    // Untimed: the first check reads the holder's certificate from the card, once for the session.
    benchmark::DoNotOptimize(checker.check(document, holder));

    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, costGoal, "display alone and one digest pass");
    const std::string source = textContent(size);
    int valid = 0;
    double displayTotal = 0;
    double checkTotal = 0;
    long round = 0;
    for (auto _ : state)
    {
        const tarnilbench::Spent shown = tarnilbench::spentOn(
            [&] { benchmark::DoNotOptimize(parser.parseDocumentCopy(document, holder.getUserId())); });
        kvservice::DocumentVerdicts verdicts;
        const auto [checked, digest] = tarnilbench::inTurn(
            round++, [&] { return tarnilbench::spentOn([&] { verdicts = checker.check(document, holder); }); },
            [&] { return tarnilbench::leastPassesSpent({ CryptoPass::ripemd160 }, source); });
        valid = 0;
        for (const auto& verdict : verdicts.signatures)
            valid += verdict.kind == kvservice::SignerVerdict::Kind::valid ? 1 : 0;
        state.SetIterationTime(shown.wall + checked.wall);
        figure.add(tarnilbench::Spent { shown.wall + checked.wall, shown.cpu + checked.cpu },
                   tarnilbench::Spent { shown.wall + digest.wall, shown.cpu + digest.cpu });
        displayTotal += shown.wall;
        checkTotal += checked.wall;
    }
    const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["content_MiB"] = static_cast<double>(size) / mebibyte;
    state.counters["display_ms"] = 1000.0 * displayTotal / rounds;
    state.counters["check_ms"] = 1000.0 * checkTotal / rounds;
    state.counters["valid_signatures"] = valid;
    figure.report(state);
}

/** The process's resident memory now, in bytes. */
double residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

/**
    Resident memory after a 64 MiB open (its content dropped by the caller)
    and a sign, each followed by what the controller does with the document
    it is done with (it keeps it for the next operation), then a minute of
    idling and the program's idle tick, beside the figure before them: the
    block kept for the next operation goes back to the system. A round in
    which no block was kept after the open or after the sign tests nothing
    and fails.
*/
void BM_ResidentAfterOpenAndIdle(benchmark::State& state)
{
    ServiceBench bench;
    const std::size_t size = contentSize(state);
    bench.readyCard();
    const std::string document = bench.create(textContent(size));
    const std::string content = textContent(size);
    AnchoredFigure figure(AnchoredFigure::Goal::costAtMost, 1.1, "resident before the operations");
    // The program's minute; a smoke run only checks that the figure is made.
    const std::chrono::milliseconds idleSpan =
        tarnilbench::smokeRun() ? std::chrono::milliseconds(50) : std::chrono::minutes(1);
    kvdoc::setKeptBlockIdleSpan(idleSpan);
    // Below the allocator's own reuse nothing is kept: a smoke run's small document only checks the path.
    const bool blockExpected = size >= (std::size_t(32) << 20);
    for (auto _ : state)
    {
        // What the set-up kept is the start's.
        kvdoc::releaseKeptBlock();
        const double before = residentBytes();
        bench.readyCard();
        {
            std::string opened;
            std::string returned = bench.open(document, opened);
            kvdoc::secureWipe(opened);
            kvdoc::keepForReuse(std::move(returned));
        }
        const std::size_t keptAfterOpen = kvdoc::keptBlockCapacity();
        bench.readyCard();
        kvdoc::keepForReuse(bench.sign(document, content));
        const double afterOperations = residentBytes();
        const std::size_t keptAfterSign = kvdoc::keptBlockCapacity();
        state.counters["kept_after_open_MiB"] = static_cast<double>(keptAfterOpen) / mebibyte;
        state.counters["kept_after_sign_MiB"] = static_cast<double>(keptAfterSign) / mebibyte;
        if (blockExpected && (keptAfterOpen < size || keptAfterSign < size))
        {
            state.SkipWithError(
                "no document-sized block was kept after the open or the sign: the figure tests nothing");
            break;
        }
        std::this_thread::sleep_for(idleSpan + std::chrono::seconds(1));
        // The program's idle tick (IdleMemory) gives the block back once it has idled for the span: read after it,
        // as the program's memory is then.
        kvdoc::releaseKeptBlockIfIdle();
        const double idle = residentBytes();
        state.counters["kept_idle_MiB"] = static_cast<double>(kvdoc::keptBlockCapacity()) / mebibyte;
        state.SetIterationTime(1);
        figure.add(idle, before);
        state.counters["before_MiB"] = before / mebibyte;
        state.counters["after_operations_MiB"] = afterOperations / mebibyte;
        state.counters["idle_MiB"] = idle / mebibyte;
    }
    figure.report(state);
}

// More rounds where a round is short, so that the sums are not one round's noise.
int roundsFor(int mebibytes)
{
    return tarnilbench::roundsInTurn(mebibytes <= 1 ? 30 : mebibytes <= 10 ? 10 : 4);
}

const bool registered = []
{
    const std::pair<const char*, void (*)(benchmark::State&)> figures[] = { { "BM_Create", BM_Create },
                                                                            { "BM_Open", BM_Open },
                                                                            { "BM_Sign", BM_Sign },
                                                                            { "BM_Verify", BM_Verify },
                                                                            { "BM_DisplayCheck", BM_DisplayCheck } };
    for (const auto& [name, function] : figures)
        for (const int mebibytes : { 1, 10, 64, 256, 320, 1024 })
        {
            // Create and sign must stay linear up to the largest document: past 256 MiB too (where the block kept
            // for reuse once stopped). The others pass the same buffers; the display check's figure is the
            // parser's, as at 64 MiB. A gibibyte's figures need some 5 GiB of memory free.
            const bool linearityCase = function == BM_Create || function == BM_Sign;
            if ((mebibytes == 256 && function == BM_DisplayCheck) || (mebibytes > 256 && !linearityCase))
                continue;
            benchmark::RegisterBenchmark(name, function)
                ->Arg(mebibytes)
                ->Iterations(roundsFor(mebibytes))
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("BM_ResidentAfterOpenAndIdle", BM_ResidentAfterOpenAndIdle)
        ->Arg(64)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
