#include "ThreadPool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "InChild.h"

namespace {

TEST(RunChunks, EveryChunkRunsOnce) {
  for (int threads : {1, 2, 8, 64})
    for (int chunks : {0, 1, 3, 1000}) {
      // The counters are atomic because chunks run on several threads. With 0 chunks the function
      // must not be called at all, and with 64 threads for 1 chunk it must still be called just
      // once.
      std::vector<std::atomic<int>> runs(chunks);
      RunChunks(threads, chunks, [&](int chunk) { ++runs[chunk]; });
      for (int c = 0; c < chunks; ++c)
        ASSERT_EQ(runs[c].load(), 1) << threads << " threads, chunk " << c << " of " << chunks;
    }
}

// Four chunks that each wait for all four to have begun can only end on four threads at once.
// The wait gives up after 20 seconds, so a pool that runs them one after another fails, not hangs.
TEST(RunChunks, RunsChunksAtOnceOnThatManyThreads) {
  std::atomic<int> begun{0};
  // Each chunk writes only its own element, so no lock is needed.
  std::vector<std::thread::id> ran(4);
  RunChunks(4, 4, [&](int chunk) {
    ran[chunk] = std::this_thread::get_id();
    ++begun;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (begun.load() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  });
  EXPECT_EQ(begun.load(), 4);
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(ran[a], ran[b]) << a << " and " << b;
  // The threads are kept: a second run starts none.
  const int started = StartedWorkers();
  // Three and not four, as the calling thread may take a chunk itself; more may be left from
  // earlier tests.
  EXPECT_GE(started, 3);
  RunChunks(4, 100, [](int) {});
  EXPECT_EQ(StartedWorkers(), started);
}

TEST(RunChunks, AChunkThatThrowsEndsTheRunAndThePoolGoesOn) {
  std::atomic<int> runs{0};
  EXPECT_THROW(RunChunks(8, 200,
                         [&](int chunk) {
                           ++runs;
                           if (chunk == 5) throw std::runtime_error("chunk 5");
                         }),
               std::runtime_error);
  // Chunks 0 to 5 must have begun by then. How many more do depends on timing, so only the lower
  // bound is checked.
  EXPECT_GE(runs.load(), 6);
  std::atomic<int> after{0};
  RunChunks(8, 200, [&](int) { ++after; });
  EXPECT_EQ(after.load(), 200);
}

TEST(RunChunks, WorkHandedOutWithinAChunkRunsInPlace) {
  std::vector<std::atomic<int>> runs(8 * 50);
  // All threads may be busy with outer chunks here, so an inner run that waited for a free one
  // could wait for ever. Outer 3, inner 7 counts in element 157.
  RunChunks(8, 8, [&](int outer) { RunChunks(8, 50, [&](int inner) { ++runs[50 * outer + inner]; }); });
  for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << k;
}

// levels + (levels - 1) + ... + 0, in frames of 64 KB of stack each, all live at the deepest.
[[gnu::noinline]] int Deep(int levels) {
  volatile unsigned char frame[64 * 1024];
  frame[0] = static_cast<unsigned char>(levels);
  const int below = levels == 0 ? 0 : Deep(levels - 1);
  return below + frame[0];
}

// Work 640 KB deep once the address space the limit leaves is all mapped: a child that
// reserved its stack first, as the programs do, lives on (one that did not dies of SIGSEGV).
TEST(ReserveCallerStack, DeepWorkOutlastsAnAddressSpaceUsedUp) {
#ifdef VORN_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  const ChildOutcome outcome = InChild(
      [] {
        for (std::size_t size = std::size_t{1} << 20; size >= 4096; size /= 2)
          while (mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) != MAP_FAILED) {}
        return std::to_string(Deep(10));
      },
      16 << 20, [] { ReserveCallerStack(); });
  EXPECT_EQ(outcome.text, "55");
}

// Under a stack limit below the reserve (ulimit -s 512), reserving takes no more than it allows.
TEST(ReserveCallerStack, KeepsWithinASmallStackLimit) {
  const ChildOutcome outcome = InChild(
      [] {
        ReserveCallerStack();
        return std::string("lived");
      },
      0,
      [] {
        const rlimit small{512 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_STACK, &small);
      });
  EXPECT_EQ(outcome.text, "lived");
}

TEST(WorkerThreads, AreSetWithinOneToSixtyFour) {
  const struct { int asked, used; } cases[] = {{8, 8}, {1, 1}, {64, 64}, {0, 1}, {-3, 1}, {65, 64}};
  for (const auto& c : cases) {
    // The setting outlasts the test; the last row leaves it at 64.
    SetWorkerThreads(c.asked);
    EXPECT_EQ(WorkerThreads(), c.used) << c.asked;
  }
}

TEST(ThreadCountNamed, ReadsOneToSixtyFourAndNothingElse) {
  // 0 means the text is no valid count, so "0" itself gives the same answer as a sign, a blank, a
  // leading zero or a word.
  const struct {
    const char* text;
    int count;
  } cases[] = {{"1", 1},  {"15", 15}, {"64", 64}, {"0", 0},  {"65", 0}, {"100", 0}, {"08", 0},
               {"-2", 0}, {"+2", 0},  {" 2", 0},  {"2 ", 0}, {"2x", 0}, {"", 0},    {"all", 0}};
  for (const auto& c : cases) EXPECT_EQ(ThreadCountNamed(c.text), c.count) << "'" << c.text << "'";
}

}  // namespace
