#include "ThreadPool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> chosenThreads{0};  // 0: not set

int AllCores() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kMaxThreads})); }

int FromEnvironment() {
  const char* wanted = std::getenv("VORN_THREADS");
  if (wanted == nullptr || *wanted == '\0') return AllCores();
  if (const int count = ThreadCountNamed(wanted)) return count;
  std::fprintf(stderr, "VORN_THREADS=%s: not a count of threads 1..%d; using %d\n", wanted, kMaxThreads, AllCores());
  return AllCores();
}

// How deep the calling thread is inside a chunk; work handed out from there runs in place.
thread_local int insideChunk = 0;

// The one piece of work under way. Its fields are written only while no worker can be
// inside it (see Pool::Run).
struct Job {
  const std::function<void(int)>* work = nullptr;
  int chunks = 0;
  int helpers = 0;  // workers that may join
  std::atomic<int> joined{0};
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
};

void Drain(Job& job) {
  ++insideChunk;
  for (int chunk; (chunk = job.next.fetch_add(1, std::memory_order_relaxed)) < job.chunks;) {
    if (job.failed.load(std::memory_order_relaxed)) continue;
    try {
      (*job.work)(chunk);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(job.errorMutex);
      if (!job.error) job.error = std::current_exception();
      job.failed.store(true, std::memory_order_relaxed);
    }
  }
  --insideChunk;
}

// Workers find work through `generation_`: odd while a job is open, even while none is. A
// worker counts itself in `busy_` before it looks at the job and leaves again unless the
// generation is still the one it saw, so the caller, once it has closed the job and seen
// `busy_` at 0, knows no worker is inside it or can enter it.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int Started() {
    const std::lock_guard<std::mutex> lock(growMutex_);
    return static_cast<int>(workers_.size());
  }

  void Run(int threads, int chunks, const std::function<void(int)>& work) {
    const std::lock_guard<std::mutex> one(runMutex_);
    job_.work = &work;
    job_.chunks = chunks;
    job_.helpers = std::min(threads - 1, Grow(threads - 1));
    job_.joined.store(0, std::memory_order_relaxed);
    job_.next.store(0, std::memory_order_relaxed);
    job_.failed.store(false, std::memory_order_relaxed);
    job_.error = nullptr;
    generation_.fetch_add(1);  // open
    if (sleeping_.load() > 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    }
    Drain(job_);
    generation_.fetch_add(1);  // closed
    // The last chunks are often ending: wait for them without sleeping, for a while.
    const auto until = std::chrono::steady_clock::now() + kLookFor;
    while (busy_.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (busy_.load() > 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      callerWaits_.store(true);
      finished_.wait(lock, [&] { return busy_.load() == 0; });
      callerWaits_.store(false);
    }
    if (job_.error) std::rethrow_exception(job_.error);
  }

 private:
  // Starts workers up to `count`, stopping at the first the system refuses; the workers there are.
  int Grow(int count) {
    const std::lock_guard<std::mutex> lock(growMutex_);
    if (failedAt_ >= 0 && count > failedAt_) count = failedAt_;
    try {
      if (workers_.capacity() < kMaxThreads) workers_.reserve(kMaxThreads);
      // Started before the job opens, a worker must count the generation it opens as new.
      const std::uint64_t closed = generation_.load();
      while (static_cast<int>(workers_.size()) < count) workers_.emplace_back([this, closed] { Loop(closed); });
    } catch (const std::exception&) {
      // Out of memory or of threads: go on with those there are, and ask no more of the system.
      failedAt_ = static_cast<int>(workers_.size());
    }
    return static_cast<int>(workers_.size());
  }

  void Loop(std::uint64_t seen) {
    for (;;) {
      // Work often comes again within microseconds: look for it a while before sleeping,
      // giving way to any other thread that could run meanwhile.
      const auto until = std::chrono::steady_clock::now() + kLookFor;
      while (generation_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      if (generation_.load() == seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleeping_.fetch_add(1);
        wake_.wait(lock, [&] { return generation_.load() != seen; });
        sleeping_.fetch_sub(1);
      }
      seen = generation_.load();
      if (seen % 2 == 0) continue;  // closed already
      busy_.fetch_add(1);
      if (generation_.load() == seen && job_.joined.fetch_add(1) < job_.helpers) Drain(job_);
      if (busy_.fetch_sub(1) == 1 && callerWaits_.load()) {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_one();
      }
    }
  }

  static constexpr std::chrono::microseconds kLookFor{500};
  std::mutex runMutex_;   // one Run at a time
  std::mutex growMutex_;  // over workers_ and failedAt_
  std::mutex mutex_;      // for the two sleeps
  std::condition_variable wake_, finished_;
  std::vector<std::thread> workers_;  // never joined: they sleep until the program ends
  Job job_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> busy_{0};      // workers that may be inside job_
  std::atomic<int> sleeping_{0};  // workers waiting on wake_
  std::atomic<bool> callerWaits_{false};
  int failedAt_ = -1;  // workers there were when the system refused one more
};

// The pool of this process. A child made by fork has none of its parent's threads, so it
// starts a pool of its own and leaves the parent's copy untouched.
Pool& ThePool() {
  static std::mutex mutex;
  static Pool* pool = nullptr;
  static pid_t owner = 0;
  static std::vector<Pool*>* forsaken = new std::vector<Pool*>;
  const std::lock_guard<std::mutex> lock(mutex);
  if (pool == nullptr || owner != ::getpid()) {
    if (pool != nullptr) forsaken->push_back(pool);
    pool = new Pool;
    owner = ::getpid();
  }
  return *pool;
}

}  // namespace

int WorkerThreads() {
  const int chosen = chosenThreads.load(std::memory_order_relaxed);
  if (chosen > 0) return chosen;
  static const int fromEnvironment = FromEnvironment();
  return fromEnvironment;
}

void SetWorkerThreads(int threads) { chosenThreads.store(std::clamp(threads, 1, kMaxThreads)); }

int ThreadCountNamed(const char* text) {
  int count = 0;
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > 2) return 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    count = 10 * count + (text[i] - '0');
  }
  return count >= 1 && count <= kMaxThreads && text[0] != '0' ? count : 0;
}

void RunChunks(int threads, int chunks, const std::function<void(int chunk)>& work) {
  threads = std::clamp(threads, 1, kMaxThreads);
  if (threads == 1 || chunks <= 1 || insideChunk > 0) {
    for (int chunk = 0; chunk < chunks; ++chunk) work(chunk);
    return;
  }
  ThePool().Run(std::min(threads, chunks), chunks, work);
}

int StartedWorkers() { return ThePool().Started(); }

namespace {

constexpr std::size_t kTouchFrame = 16 * 1024;

// frames frames of kTouchFrame bytes each, all on the stack at once.
[[gnu::noinline]] void TouchStack(std::size_t frames) {
  volatile unsigned char frame[kTouchFrame];
  frame[0] = 0;
  if (frames > 1) TouchStack(frames - 1);
  frame[sizeof frame - 1] = 0;  // the frame lives on past the call
}

}  // namespace

void ReserveCallerStack() {
  // Half the stack's own limit at most (ulimit -s), so a small one is never run into here.
  std::size_t bytes = kReservedStackBytes;
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = std::min<std::size_t>(bytes, limit.rlim_cur / 2);
  // A limit under two frames leaves less than one to reserve: none is, as TouchStack would take one.
  if (const std::size_t frames = bytes / kTouchFrame; frames > 0) TouchStack(frames);
}
