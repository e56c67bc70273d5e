// Reserving large buffers: room, and bytes already held kept whole, whatever the size; blocks kept for reuse.
#include "model/base/LargeBuffer.h"
#include "model/base/BinaryFile.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The threads of this process, as the system lists them. */
std::size_t threadCount()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        count += entry.is_directory() ? 1 : 0;
    return count;
}

std::string pattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < length; ++at)
        bytes[at] = static_cast<char>((at * 131 + seed) & 0xFF);
    return bytes;
}

TEST(LargeBuffer, ReservingKeepsTheBytesHeldAndGivesTheRoom)
{
    struct Case
    {
        std::size_t held;
        std::size_t more;
    };
    // Below the huge-page size, at it, across whole huge pages, and with a head larger than a huge page.
    for (const Case& sizes : { Case { 0, 1000 }, Case { 100, 1u << 20 }, Case { 4096, 3u << 20 },
                               Case { 200000, 9u << 20 }, Case { 3u << 20, 5u << 20 } })
    {
        std::string buffer = pattern(sizes.held, 7);
        kvdoc::reserveLargeBuffer(buffer, sizes.more);
        EXPECT_GE(buffer.capacity(), sizes.held + sizes.more);
        ASSERT_EQ(buffer, pattern(sizes.held, 7)) << sizes.held << " + " << sizes.more;
        // The room is usable: filling it keeps what was there.
        buffer.append(pattern(sizes.more, 3));
        EXPECT_EQ(buffer.compare(0, sizes.held, pattern(sizes.held, 7)), 0);
        EXPECT_EQ(buffer.compare(sizes.held, sizes.more, pattern(sizes.more, 3)), 0);
    }
}

TEST(LargeBuffer, CopiesAndTouchedBuffers)
{
    const std::string bytes = pattern((5u << 20) + 3, 11);
    EXPECT_EQ(kvdoc::copyOfLargeBuffer(bytes), bytes);
    const std::string touched = kvdoc::touchedLargeBuffer(6u << 20);
    EXPECT_TRUE(touched.empty());
    EXPECT_GE(touched.capacity(), 6u << 20);
}

/** How many of the pages under size bytes at begin are in memory now. */
std::size_t residentPages(const char* begin, std::size_t size, std::size_t& pages)
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) & ~(pageSize - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(pageSize - 1);
    pages = (last - first) / pageSize;
    std::vector<unsigned char> states(pages);
    if (mincore(reinterpret_cast<void*>(first), last - first, states.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const unsigned char state : states)
        resident += state & 1;
    return resident;
}

// A touched buffer's pages are in place before anything is written into it, beyond and below the block kept for
// reuse (which neither size takes).
TEST(LargeBuffer, ATouchedBufferHasEveryPageInPlace)
{
    constexpr std::size_t mebibyte = 1u << 20;
    kvdoc::releaseKeptBlock();
    for (const std::size_t size : { 20 * mebibyte, 264 * mebibyte })
    {
        const std::string touched = kvdoc::touchedLargeBuffer(size);
        ASSERT_TRUE(touched.empty());
        ASSERT_GE(touched.capacity(), size);
        std::size_t pages = 0;
        const std::size_t resident = residentPages(touched.data(), size, pages);
        EXPECT_EQ(resident, pages) << size / mebibyte << " MiB";
    }
}

// Blocks from 32 MiB on are mapped afresh by the allocator; a kept one
// serves the next large buffer instead. Each case keeps its own block first,
// and holds every buffer it makes, so that an address can only be equal by reuse.
TEST(LargeBuffer, KeptBlockServesOneLaterBufferThatFitsIt)
{
    constexpr std::size_t mebibyte = 1u << 20;
    std::string kept = pattern(40 * mebibyte, 5);
    const char* keptBytes = kept.data();
    const std::size_t keptRoom = kept.capacity();
    kvdoc::keepForReuse(std::move(kept));

    // Too large for it, or so small that it would hold twice what is asked: fresh memory.
    std::string larger;
    kvdoc::reserveLargeBuffer(larger, keptRoom + 1);
    EXPECT_NE(larger.data(), keptBytes);
    std::string smaller;
    kvdoc::reserveLargeBuffer(smaller, keptRoom / 2 - 1);
    EXPECT_NE(smaller.data(), keptBytes);
    // A buffer that already holds bytes keeps its own, grown.
    std::string holding = pattern(100, 9);
    kvdoc::reserveLargeBuffer(holding, 30 * mebibyte);
    EXPECT_NE(holding.data(), keptBytes);
    EXPECT_EQ(holding, pattern(100, 9));

    // The first that fits takes it, empty, and the next one does not.
    std::string taker;
    kvdoc::reserveLargeBuffer(taker, 30 * mebibyte);
    EXPECT_EQ(taker.data(), keptBytes);
    EXPECT_TRUE(taker.empty());
    EXPECT_GE(taker.capacity(), 30 * mebibyte);
    taker.append(pattern(30 * mebibyte, 4));
    EXPECT_EQ(taker, pattern(30 * mebibyte, 4));
    std::string next;
    kvdoc::reserveLargeBuffer(next, 30 * mebibyte);
    EXPECT_NE(next.data(), keptBytes);
}

TEST(LargeBuffer, TheLatestFittingBlockIsKept)
{
    constexpr std::size_t mebibyte = 1u << 20;
    std::string first = pattern(40 * mebibyte, 1);
    std::string second = pattern(36 * mebibyte, 2);
    const char* secondBytes = second.data();
    kvdoc::keepForReuse(std::move(first));
    kvdoc::keepForReuse(std::move(second));
    // Below 32 MiB a buffer is only released; the block kept before stays.
    kvdoc::keepForReuse(pattern(8 * mebibyte, 3));
    const std::string touched = kvdoc::touchedLargeBuffer(35 * mebibyte);
    EXPECT_EQ(touched.data(), secondBytes);
    EXPECT_TRUE(touched.empty());
}

// A document's buffers (its encrypted body, the room for its stored form)
// pass its content's size by a little: kept at every size up to the largest
// document accepted, they serve its next operation instead of a second fresh
// buffer. The rule is checked at every size; buffers are reserved only up to
// a few hundred megabytes: a sanitizer's build writes an eighth of a block in
// its shadow at each allocation and release, gigabytes for the largest sizes.
TEST(LargeBuffer, TheBuffersOfEveryDocumentAreKeptAndNoLarger)
{
    constexpr std::size_t mebibyte = 1u << 20;
    constexpr auto largest = static_cast<std::size_t>(kvutils::largestDocumentBytes);
    struct Case
    {
        std::size_t reserved;
        bool kept;
        bool reservedHere;
    };
    for (const Case& sizes :
         { Case { 256 * mebibyte + 16, true, true }, Case { 256 * mebibyte + 100 * 1024, true, false },
           Case { 258 * mebibyte, true, false }, Case { 320 * mebibyte + 100 * 1024, true, true },
           Case { 1024 * mebibyte + 100 * 1024, true, false }, Case { largest + 100 * 1024, true, false },
           Case { largest + 128 * mebibyte, false, false } })
    {
        const std::size_t room = kvdoc::largeBufferCapacity(sizes.reserved);
        EXPECT_GE(room, sizes.reserved);
        EXPECT_EQ(kvdoc::isKeptForReuse(room), sizes.kept) << sizes.reserved;
        if (!sizes.reservedHere)
            continue;
        // A reserve and a keep follow that rule, and the next buffer of that document takes the block.
        kvdoc::releaseKeptBlock();
        std::string buffer;
        kvdoc::reserveLargeBuffer(buffer, sizes.reserved);
        EXPECT_EQ(buffer.capacity(), room) << sizes.reserved;
        const char* bytes = buffer.data();
        kvdoc::keepForReuse(std::move(buffer));
        EXPECT_EQ(kvdoc::keptBlockCapacity(), room) << sizes.reserved;
        std::string next;
        kvdoc::reserveLargeBuffer(next, sizes.reserved);
        EXPECT_EQ(next.data(), bytes) << sizes.reserved;
        EXPECT_EQ(kvdoc::keptBlockCapacity(), 0u) << sizes.reserved;
    }
    kvdoc::releaseKeptBlock();
}

TEST(LargeBuffer, ThreadsReservingAtOnceShareNoBlock)
{
    constexpr std::size_t mebibyte = 1u << 20;
    std::string kept = pattern(40 * mebibyte, 6);
    const char* keptBytes = kept.data();
    kvdoc::keepForReuse(std::move(kept));
    std::vector<std::future<std::string>> reserving;
    for (int thread = 0; thread < 4; ++thread)
        reserving.push_back(std::async(std::launch::async,
                                       []
                                       {
                                           std::string buffer;
                                           kvdoc::reserveLargeBuffer(buffer, 33 * mebibyte);
                                           return buffer;
                                       }));
    int takers = 0;
    std::vector<std::string> buffers;
    for (auto& result : reserving)
    {
        buffers.push_back(result.get());
        takers += buffers.back().data() == keptBytes ? 1 : 0;
    }
    EXPECT_EQ(takers, 1);
}

TEST(LargeBuffer, AKeptBlockGoesBackToTheSystemWhenReleasedOrLeftIdle)
{
    constexpr std::size_t mebibyte = 1u << 20;
    std::string kept = pattern(40 * mebibyte, 7);
    const std::size_t keptRoom = kept.capacity();
    kvdoc::keepForReuse(std::move(kept));
    EXPECT_EQ(kvdoc::keptBlockCapacity(), keptRoom);
    kvdoc::releaseKeptBlock();
    EXPECT_EQ(kvdoc::keptBlockCapacity(), 0u);
    std::string fresh;
    kvdoc::reserveLargeBuffer(fresh, 33 * mebibyte);
    EXPECT_GE(fresh.capacity(), 33 * mebibyte);

    // Left idle, it is given back at the next use or when the program asks; a block taken in time serves as before.
    kvdoc::setKeptBlockIdleSpan(std::chrono::milliseconds(20));
    kvdoc::keepForReuse(std::move(fresh));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    kvdoc::releaseKeptBlockIfIdle();
    EXPECT_EQ(kvdoc::keptBlockCapacity(), 0u);
    const std::string idlePattern = pattern(40 * mebibyte, 9);
    kvdoc::keepForReuse(std::string(idlePattern));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::string late;
    kvdoc::reserveLargeBuffer(late, 33 * mebibyte);
    EXPECT_EQ(kvdoc::keptBlockCapacity(), 0u);
    // By its bytes, not its address: the system may map a fresh block where the one given back was. Fresh pages
    // read as zeros; the kept block still held its pattern, but for its first byte, which emptying it wrote.
    const std::size_t probe = 4096;
    ASSERT_GE(late.capacity(), probe);
    EXPECT_NE(std::string(late.data() + 1, probe - 1), idlePattern.substr(1, probe - 1))
        << "a block left idle served a later buffer";
    kvdoc::setKeptBlockIdleSpan(std::chrono::minutes(1));
    std::string again = pattern(40 * mebibyte, 8);
    const char* againBytes = again.data();
    kvdoc::keepForReuse(std::move(again));
    std::string taker;
    kvdoc::reserveLargeBuffer(taker, 33 * mebibyte);
    EXPECT_EQ(taker.data(), againBytes);
}

// The library links into other programs: keeping, taking and giving back a block starts no thread of its own.
TEST(LargeBuffer, KeepingABlockStartsNoThread)
{
    if (std::getenv("LARGE_BUFFER_ALONE") == nullptr)
    {
        // Alone in a fresh process, so that no thread of another test is counted.
        EXPECT_EQ(freshprocess::runAlone("LargeBuffer.KeepingABlockStartsNoThread", "LARGE_BUFFER_ALONE"), 0);
        return;
    }
    constexpr std::size_t mebibyte = 1u << 20;
    const auto threadsBefore = threadCount();
    kvdoc::setKeptBlockIdleSpan(std::chrono::milliseconds(1));
    kvdoc::keepForReuse(pattern(40 * mebibyte, 10));
    std::string taker;
    kvdoc::reserveLargeBuffer(taker, 33 * mebibyte);
    kvdoc::keepForReuse(std::move(taker));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kvdoc::keptBlockCapacity(), 0u);
    EXPECT_EQ(threadCount(), threadsBefore);
}
} // namespace
