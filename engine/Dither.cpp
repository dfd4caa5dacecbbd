#include "Dither.h"

#include <algorithm>
#include <cstring>

#include "EngineHost.h"
#include "Kernels.h"
#include "Quantizer.h"

namespace {

// Indexed [fat column mod 8][picture row mod 8], as the 4 x 4 matrix is; entries 1..64.
// Its even rows and columns hold the 4 x 4 matrix's order, so it refines that pattern.
constexpr int kOrdered8Matrix[8][8] = {
    {1, 33, 9, 41, 3, 35, 11, 43},    {49, 17, 57, 25, 51, 19, 59, 27}, {13, 45, 5, 37, 15, 47, 7, 39},
    {61, 29, 53, 21, 63, 31, 55, 23}, {4, 36, 12, 44, 2, 34, 10, 42},   {52, 20, 60, 28, 50, 18, 58, 26},
    {16, 48, 8, 40, 14, 46, 6, 38},   {64, 32, 56, 24, 62, 30, 54, 22},
};

int FatLuma(const Workspace& ws, int y, int j) { return (ws.LumaBuffer[y][2 * j] + ws.LumaBuffer[y][2 * j + 1]) >> 1; }

void PaintPreviewRow(Workspace& ws, int y) {
  ActiveKernels().paintLevelPairs(ws.LevelMap[y], kFatWidth, kLevelPixelPairs,
                                  ws.PreviewView.MutableBits() + y * kViewWidth);
}

void DitherOrdered8(Workspace& ws, int strength, bool additive) {
  const KernelSet& kernels = ActiveKernels();
  for (int y = 0; y < kViewHeight; ++y) {
    int offsets[8];
    // Centred: the 64 offsets run -32..31 either way round, so a flat grey keeps its level
    // (grey - 32) / 64 on average and black (31 at most added) stays black.
    for (int k = 0; k < 8; ++k) {
      const int entry = kOrdered8Matrix[k][y % 8];
      offsets[k] = (additive ? entry - 33 : 32 - entry) * strength / 100;
    }
    kernels.quantizePairs(ws.LumaBuffer[y], kFatWidth, offsets, ws.LevelMap[y]);
    PaintPreviewRow(ws, y);
  }
}

// One neighbour that receives part of a fat pixel's error: columns ahead (mirrored on
// right-to-left rows), rows down, and the share in sixteenths.
struct Share {
  int ahead;
  int down;
  int sixteenths;
};
constexpr Share kFloydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
// Six eighths: the last quarter of the error is dropped, which keeps contrast up.
constexpr Share kAtkinson[] = {{1, 0, 2}, {2, 0, 2}, {-1, 1, 2}, {0, 1, 2}, {1, 1, 2}, {0, 2, 2}};

// Serpentine error diffusion in 1/256 grey steps: even rows left to right, odd rows back.
template <std::size_t N>
void DiffuseError(Workspace& ws, const Share (&shares)[N], int strength) {
  constexpr int kMargin = 2;
  constexpr int kOne = 256;
  int error[3][kFatWidth + 2 * kMargin] = {};  // rows y, y + 1, y + 2
  for (int y = 0; y < kViewHeight; ++y) {
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < kFatWidth; ++i) {
      const int j = forward ? i : kFatWidth - 1 - i;
      const int value = std::clamp(FatLuma(ws, y, j) * kOne + error[0][j + kMargin], 0, 255 * kOne);
      const int level = std::min(3, value / (64 * kOne));
      ws.LevelMap[y][j] = static_cast<Level>(level);
      const int passed = (value - (64 * level + 32) * kOne) * strength / 100;
      for (const Share& s : shares) error[s.down][j + kMargin + s.ahead * step] += passed * s.sixteenths >> 4;
    }
    PaintPreviewRow(ws, y);
    std::memmove(error[0], error[1], sizeof(error[0]) * 2);
    std::memset(error[2], 0, sizeof(error[2]));
  }
}

}  // namespace

void DitherPreview(Workspace& ws, DitherKind kind, int strength, bool additive) {
  strength = std::clamp(strength, 0, kFullStrength);
  switch (kind) {
    case DitherKind::None: QuantizePreview(ws, DitherKind::None, additive); return;
    case DitherKind::Ordered4: QuantizePreview(ws, DitherKind::Ordered4, additive); return;
    case DitherKind::Ordered8: DitherOrdered8(ws, strength, additive); return;
    case DitherKind::FloydSteinberg: DiffuseError(ws, kFloydSteinberg, strength); return;
    case DitherKind::Atkinson: DiffuseError(ws, kAtkinson, strength); return;
  }
}
