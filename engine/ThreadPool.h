#pragma once
// Worker threads kept for the program's life, and how many of them the engine's parallel work
// may use. Work is handed out in numbered chunks that idle threads take one after another, so a
// slow chunk never holds the others back; what each chunk computes must depend on its number
// alone, so that the thread count never shows in a result.
#include <cstddef>
#include <functional>

constexpr int kMaxThreads = 64;

// Threads the engine's parallel work uses, 1..64: the last SetWorkerThreads, else VORN_THREADS
// when it names a count in range (a note on standard error and every core when it does not),
// else every core.
int WorkerThreads();
// 1..64; a count outside is brought into range.
void SetWorkerThreads(int threads);
// "1".."64" as a count; 0 for anything else (no sign, space or other character allowed).
int ThreadCountNamed(const char* text);

// Runs work(chunk) once for every chunk 0..chunks - 1 on at most `threads` threads, the caller's
// among them, and returns when all are done. A thread that cannot be started is done without
// (the caller alone does the work at worst). The first exception a chunk throws is thrown here
// once the chunks already begun have ended; chunks not yet begun are then skipped. Called from
// within a chunk it runs on the calling thread alone.
void RunChunks(int threads, int chunks, const std::function<void(int chunk)>& work);

// Worker threads the pool of this process has started so far, 0..63.
int StartedWorkers();

// The calling thread's stack made kReservedStackBytes deep now. The workers' stacks are whole
// from their start, but the main thread's grows as it is used, and under an address-space
// limit that the heap has used up, growing it ends the program (SIGSEGV) where an allocation
// would have failed and been reported. Half the stack's limit (ulimit -s) where that is
// less. A program calls this first thing in main.
constexpr std::size_t kReservedStackBytes = std::size_t{1} << 20;
void ReserveCallerStack();
