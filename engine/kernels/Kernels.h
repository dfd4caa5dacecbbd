#pragma once
// The engine's hot loops, each as a plain version and as SSE2 and AVX2 versions that give
// the same results. One set is chosen at the first call, the best this processor runs;
// VORN_KERNELS=plain|sse2|avx2 forces one. A value that is unknown, or names a set this
// processor cannot run, is reported once on standard error and the best set is used instead.
//
// A cell is 32 bytes (8 rows of 4 levels 0..3, rows one after another); `cells` points at
// `count` (0 or more) such cells back to back. Any byte values work (SADs then reach 8160);
// no pointer needs any alignment. A new hot loop joins as a member here with a version in
// each of Plain.cpp, Sse2.cpp and Avx2.cpp, and a case in KernelsTest against the plain one.
#include <cstdint>
#include <string_view>

struct CellMatch {
  int index;          // 0..count - 1; count when there are no cells
  std::uint32_t sad;  // the sum of absolute differences to that cell; 0xFFFFFFFF when none
};

struct KernelSet {
  const char* name;  // "plain", "sse2" or "avx2"
  // The cell with the least SAD to `cell`; ties go to the lowest index.
  CellMatch (*findNearestCell)(const std::uint8_t* cell, const std::uint8_t* cells, int count);
  // matches[p] = findNearestCell(probe p, cells, count) for each of probeCount probes (32 bytes
  // each, back to back): the fast way to match many cells against one set.
  void (*findNearestCells)(const std::uint8_t* probes, int probeCount, const std::uint8_t* cells, int count,
                           CellMatch* matches);
  // The lowest index whose SAD to `cell` is below limit (any value); count when there is none.
  int (*findFirstCellBelow)(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t limit);
  // sads[i] = the SAD of `cell` to cell i, for i in 0..count - 1.
  void (*measureCells)(const std::uint8_t* cell, const std::uint8_t* cells, int count, std::uint32_t* sads);
  // grey[i] = (((R + G) >> 1) + B) >> 1 of the 0xAARRGGBB word pixels[i], i in 0..count - 1.
  void (*captureGrey)(const std::uint32_t* pixels, int count, std::uint8_t* grey);
  // levels[j] = clamp(((grey[2j] + grey[2j + 1]) >> 1) + offsets[j % 8], 0, 255) >> 6, j in
  // 0..count - 1; eight offsets -255..255 (a 4 x 4 matrix gives its row twice).
  void (*quantizePairs)(const std::uint8_t* grey, int count, const int* offsets, std::uint8_t* levels);
  // Words 2j and 2j + 1 of pixels = the low and high halves of pairs[levels[j] & 3], j in 0..count - 1.
  void (*paintLevelPairs)(const std::uint8_t* levels, int count, const std::uint64_t* pairs, std::uint32_t* pixels);
};

// The set in use, chosen at the first call.
const KernelSet& ActiveKernels();
// The set of that name when this processor runs it; nullptr otherwise.
const KernelSet* KernelsNamed(std::string_view name);
