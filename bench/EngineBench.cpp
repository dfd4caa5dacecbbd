// Engine speed against hand-written SSE2 and AVX2 kernels doing the same comparisons on
// plain arrays, measured in the same run: compare each BM_ pair as a ratio. The engine runs
// the kernel set chosen at start-up (printed first); VORN_KERNELS=plain|sse2|avx2 measures
// another.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "Cell.h"
#include "Codebook.h"
#include "Kernels.h"
#include "Quantizer.h"
#include "QuietHost.h"
#include "ScreenMapping.h"
#include "Workspace.h"

namespace {

// The generator has a fixed seed, so each call yields the same pixels, and the engine benchmarks
// and the bare kernels work on identical cells. Capture must come before quantizing, which turns
// the captured greys into the LevelMap that GatherCells and the engine read.
std::unique_ptr<Workspace> NoiseWorkspace() {
  auto ws = std::make_unique<Workspace>();
  std::mt19937 random(1234);
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; ++x) ws->SourceView.WritePixel(x, y, random() & 0xFFFFFF);
  QuietHost host;
  CaptureLuma(*ws, host);
  QuantizePreview(*ws, DitherKind::Ordered4, true);
  ws->PictureLoaded = true;
  return ws;
}

// Cells of the LevelMap in reading order, 32 contiguous bytes each.
struct Cells {
  // The AVX2 kernel uses aligned 32-byte loads, which fault on other addresses. Aligning the array
  // is enough for all of it, because each cell is exactly 32 bytes long and the next one starts on
  // a boundary again.
  alignas(32) std::uint8_t cell[kCellsPerScreen][32];
};
using Slots = std::uint8_t[256][32];

void GatherCells(const Workspace& ws, Cells& out) {
  for (int i = 0; i < kCellsPerScreen; ++i)
    for (int r = 0; r < 8; ++r) std::memcpy(&out.cell[i][4 * r], &ws.LevelMap[8 * (i / 40) + r][4 * (i % 40)], 4);
}

// Both pointers must be 16-byte aligned. Each SAD instruction leaves two partial sums, one in each
// 64-bit half, so the halves are added at the end. The total is at most 32 * 255 = 8160, so
// reading just the low 32 bits of each half loses nothing.
inline unsigned KernelSad(const std::uint8_t* a, const std::uint8_t* b) {
  const __m128i lo = _mm_sad_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a)),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  const __m128i hi = _mm_sad_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 16)),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(b + 16)));
  const __m128i s = _mm_add_epi64(lo, hi);
  return static_cast<unsigned>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// The target attribute allows AVX2 instructions in this function alone, while the rest of the file
// keeps its own instruction set. Call it only from functions with the same attribute, and only
// after Runs has confirmed the processor. Both pointers must be 32-byte aligned.
__attribute__((target("avx2"))) inline unsigned KernelSadAvx2(const std::uint8_t* a, const std::uint8_t* b) {
  const __m256i s = _mm256_sad_epu8(_mm256_load_si256(reinterpret_cast<const __m256i*>(a)),
                                    _mm256_load_si256(reinterpret_cast<const __m256i*>(b)));
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<unsigned>(_mm_cvtsi128_si32(t) + _mm_cvtsi128_si32(_mm_srli_si128(t, 8)));
}

// The New scan as a bare kernel: the same cells, the same early exits, the same stores.
// SAD is KernelSad or KernelSadAvx2; each kernel below is compiled for its own instruction set.
#define VORN_KERNEL_NEW(SAD)                                                                  \
  std::memset(slots, 0, 256 * 32);                                                            \
  std::memcpy(slots[0], cells.cell[0], 32);                                                   \
  int cursor = 1;                                                                             \
  for (int i = 0; i < kCellsPerScreen && cursor < 256; ++i) {                                 \
    bool novel = true;                                                                        \
    for (int s = 0; s < 256 && novel; ++s) novel = SAD(cells.cell[i], slots[s]) >= threshold; \
    if (novel) std::memcpy(slots[cursor++], cells.cell[i], 32);                               \
  }                                                                                           \
  return cursor;

// The Process scan as a bare kernel: every cell against every slot, ties to the lowest.
#define VORN_KERNEL_NEAREST(SAD)                         \
  for (int i = 0; i < kCellsPerScreen; ++i) {            \
    unsigned best = SAD(cells.cell[i], slots[0]);        \
    int bestSlot = 0;                                    \
    for (int s = 1; s < 256; ++s) {                      \
      const unsigned sad = SAD(cells.cell[i], slots[s]); \
      if (sad < best) {                                  \
        best = sad;                                      \
        bestSlot = s;                                    \
      }                                                  \
    }                                                    \
    screen[i] = static_cast<std::uint8_t>(bestSlot);     \
  }

// The slots are cleared first and each cell is compared with all 256, the unfilled ones included,
// so with a threshold above 0 an all-zero cell is never added. With threshold 0 no distance is too
// small: cell 0 is stored again in slot 1, and the scan ends after 255 cells with the cursor at
// 256.
int KernelNew(const Cells& cells, Slots& slots, unsigned threshold) { VORN_KERNEL_NEW(KernelSad) }
__attribute__((target("avx2"))) int KernelNewAvx2(const Cells& cells, Slots& slots, unsigned threshold) {
  VORN_KERNEL_NEW(KernelSadAvx2)
}
void KernelNearest(const Cells& cells, const Slots& slots, std::uint8_t* screen) { VORN_KERNEL_NEAREST(KernelSad) }
__attribute__((target("avx2"))) void KernelNearestAvx2(const Cells& cells, const Slots& slots, std::uint8_t* screen) {
  VORN_KERNEL_NEAREST(KernelSadAvx2)
}

// The AVX2 kernels only where the processor runs them.
bool Runs(benchmark::State& state, bool avx2) {
  if (!avx2 || __builtin_cpu_supports("avx2")) return true;
  // SkipWithError only marks the run as failed and does not leave the function, so callers must
  // return on false before they reach an AVX2 instruction.
  state.SkipWithError("this processor has no AVX2");
  return false;
}

void BM_CaptureAndQuantize(benchmark::State& state) {
  auto ws = NoiseWorkspace();
  QuietHost host;
  for (auto _ : state) {
    CaptureLuma(*ws, host);
    QuantizePreview(*ws, DitherKind::Ordered4, true);
    benchmark::DoNotOptimize(ws->LevelMap[199][159]);
  }
}
BENCHMARK(BM_CaptureAndQuantize);

// Floor for the pass above: reading the view once and writing the three buffers once.
void BM_CaptureAndQuantizeMemoryFloor(benchmark::State& state) {
  auto ws = NoiseWorkspace();
  for (auto _ : state) {
    std::memcpy(ws->LumaBuffer, ws->SourceView.Bits(), sizeof ws->LumaBuffer);
    std::memcpy(ws->LevelMap, ws->SourceView.Bits() + 16000, sizeof ws->LevelMap);
    std::memcpy(ws->PreviewView.MutableBits(), ws->SourceView.Bits(), 320 * 200 * 4);
    benchmark::DoNotOptimize(ws->LevelMap[199][159]);
  }
}
BENCHMARK(BM_CaptureAndQuantizeMemoryFloor);

void BM_BuildCodebookNew(benchmark::State& state) {
  auto ws = NoiseWorkspace();
  QuietHost host;
  host.threshold = std::to_string(state.range(0));
  for (auto _ : state) {
    // Passing true asks for New rather than Append, so each iteration builds the codebook afresh
    // instead of adding to the one before.
    BuildCodebook(*ws, host, true);
    benchmark::DoNotOptimize(ws->CodebookCursor);
  }
  // BM_KernelNew reports the same counter, so the two can be compared at each threshold to see
  // whether both scans filled equally many slots.
  state.counters["cursor"] = ws->CodebookCursor;
}
BENCHMARK(BM_BuildCodebookNew)->Arg(0)->Arg(8)->Arg(40);

void BM_KernelNew(benchmark::State& state, int (*scan)(const Cells&, Slots&, unsigned), bool avx2) {
  if (!Runs(state, avx2)) return;
  auto ws = NoiseWorkspace();
  auto cells = std::make_unique<Cells>();
  // Static storage is reused between runs, but nothing carries over, since the scan clears all the
  // slots each time it is called.
  alignas(32) static Slots slots;
  int cursor = 0;
  for (auto _ : state) {
    // Gathering is timed on purpose: the engine starts from the LevelMap too, so the bare kernel
    // also has to pay for bringing the cells together.
    GatherCells(*ws, *cells);
    cursor = scan(*cells, slots, static_cast<unsigned>(state.range(0)));
    benchmark::DoNotOptimize(slots[255][31]);
  }
  state.counters["cursor"] = cursor;
}
BENCHMARK_CAPTURE(BM_KernelNew, sse2, KernelNew, false)->Arg(0)->Arg(8)->Arg(40);
BENCHMARK_CAPTURE(BM_KernelNew, avx2, KernelNewAvx2, true)->Arg(0)->Arg(8)->Arg(40);

// Threshold 0 rejects no cell as too similar, so the codebook fills up. Only the LevelMap is
// replaced afterwards; the codebook keeps cells of the first noise, and the source view and luma
// still belong to that picture.
std::unique_ptr<Workspace> FullCodebookWorkspace() {
  auto ws = NoiseWorkspace();
  QuietHost host;
  host.threshold = "0";
  BuildCodebook(*ws, host, true);
  // A fresh preview, so the cells are not the slots themselves.
  std::mt19937 random(99);
  // Levels run from 0 to 3, so two cells of 32 bytes can differ by at most 96.
  for (auto& row : ws->LevelMap)
    for (auto& v : row) v = random() & 3;
  return ws;
}

// Process also paints the mapped screen, which BM_KernelNearest does not, so the ratio of the two
// includes that painting.
void BM_ProcessScreen(benchmark::State& state) {
  auto ws = FullCodebookWorkspace();
  QuietHost host;
  for (auto _ : state) {
    ProcessScreen(*ws, host);
    benchmark::DoNotOptimize(ws->ScreenBank[999]);
  }
}
BENCHMARK(BM_ProcessScreen);

void BM_KernelNearest(benchmark::State& state, void (*scan)(const Cells&, const Slots&, std::uint8_t*), bool avx2) {
  if (!Runs(state, avx2)) return;
  auto ws = FullCodebookWorkspace();
  auto cells = std::make_unique<Cells>();
  alignas(32) static Slots slots;
  // The codebook does not change during the run, so it is packed into contiguous slots once,
  // outside the timing, while the cells are gathered in each iteration.
  GatherCodebook(ws->Codebook, slots[0]);
  static std::uint8_t screen[1000];
  for (auto _ : state) {
    GatherCells(*ws, *cells);
    scan(*cells, slots, screen);
    benchmark::DoNotOptimize(screen[999]);
  }
}
BENCHMARK_CAPTURE(BM_KernelNearest, sse2, KernelNearest, false);
BENCHMARK_CAPTURE(BM_KernelNearest, avx2, KernelNearestAvx2, true);

// Each kernel set alone, on the cells and slots of the Process benchmark: the batch search,
// the same one cell at a time, and the whole preview pass (capture, quantize, paint).
const KernelSet* SetOrSkip(benchmark::State& state, const char* name) {
  const KernelSet* set = KernelsNamed(name);
  // The caller still has to test for null and return, because marking the state as skipped does
  // not stop the benchmark function.
  if (set == nullptr) state.SkipWithError("this processor cannot run the set");
  return set;
}

// Cells and slots are both gathered before the loop, so the search alone is timed, unlike in
// BM_KernelNearest.
void BM_SetNearest(benchmark::State& state, const char* name, bool batch) {
  const KernelSet* set = SetOrSkip(state, name);
  if (set == nullptr) return;
  auto ws = FullCodebookWorkspace();
  auto cells = std::make_unique<Cells>();
  GatherCells(*ws, *cells);
  alignas(32) static Slots slots;
  GatherCodebook(ws->Codebook, slots[0]);
  static CellMatch matches[kCellsPerScreen];
  for (auto _ : state) {
    // The batch call sees all the cells as one contiguous run and can share work between them. The
    // other branch makes one call through the function pointer for each cell, so the difference
    // shows what batching gains.
    if (batch)
      set->findNearestCells(cells->cell[0], kCellsPerScreen, slots[0], 256, matches);
    else
      for (int i = 0; i < kCellsPerScreen; ++i) matches[i] = set->findNearestCell(cells->cell[i], slots[0], 256);
    benchmark::DoNotOptimize(matches[999]);
  }
}
// The macro turns the second argument into text for the benchmark's name, so the slash is part of
// a label and not a division.
BENCHMARK_CAPTURE(BM_SetNearest, batch / plain, "plain", true);
BENCHMARK_CAPTURE(BM_SetNearest, batch / sse2, "sse2", true);
BENCHMARK_CAPTURE(BM_SetNearest, batch / avx2, "avx2", true);
BENCHMARK_CAPTURE(BM_SetNearest, single / sse2, "sse2", false);
BENCHMARK_CAPTURE(BM_SetNearest, single / avx2, "avx2", false);

void BM_SetPreview(benchmark::State& state, const char* name) {
  const KernelSet* set = SetOrSkip(state, name);
  if (set == nullptr) return;
  auto ws = NoiseWorkspace();
  // A pattern of four offsets is written twice to give eight entries, and this one row of offsets
  // serves all lines of the view.
  const int offsets[8] = {4, 36, 12, 44, 4, 36, 12, 44};
  for (auto _ : state) {
    for (int y = 0; y < kViewHeight; ++y) {
      // Each stage reads the row the stage before has just written: greys into LumaBuffer, levels
      // into LevelMap, then pixels into the preview. Quantizing halves the width, as one level
      // stands for a pair of pixels, so those two calls take kFatWidth as their count and painting
      // widens the row again.
      set->captureGrey(ws->SourceView.Bits() + y * kViewWidth, kViewWidth, ws->LumaBuffer[y]);
      set->quantizePairs(ws->LumaBuffer[y], kFatWidth, offsets, ws->LevelMap[y]);
      set->paintLevelPairs(ws->LevelMap[y], kFatWidth, kLevelPixelPairs,
                           ws->PreviewView.MutableBits() + y * kViewWidth);
    }
    benchmark::DoNotOptimize(ws->LevelMap[199][159]);
  }
}
BENCHMARK_CAPTURE(BM_SetPreview, plain, "plain");
BENCHMARK_CAPTURE(BM_SetPreview, sse2, "sse2");
BENCHMARK_CAPTURE(BM_SetPreview, avx2, "avx2");

}  // namespace

int main(int argc, char** argv) {
  // This names the set behind the engine benchmarks only; the BM_Kernel and BM_Set ones choose
  // theirs through their arguments.
  std::printf("engine kernels: %s\n", ActiveKernels().name);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so whatever is left is a mistyped or foreign
  // option, and the program ends with 1 before measuring anything.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
