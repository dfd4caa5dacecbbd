/*
 * Builds the preview in stages that hand over through the workspace: CaptureLuma fills LumaBuffer,
 * QuantizePreview turns that into LevelMap and repaints PreviewView, and ApplyGridOverlay
 * recolours pixels already painted there. Quantizing again starts from LumaBuffer, not the source
 * view, and paints over any grid, so the overlay has to follow it.
 */
#include "Quantizer.h"

#include "Kernels.h"

namespace {

// Swaps 0x00 with 0x95 and 0x44 with 0x6C, looking at red alone because the palette is grey. Any
// other colour keeps only its red.
Colour GridColour(Colour colour) {
  const Colour r = (colour >> 16) & 0xFF;
  switch (r) {
    case 0x00: return 0x959595;
    case 0x44: return 0x6C6C6C;
    case 0x6C: return 0x444444;
    case 0x95: return 0x000000;
    default: return r << 16;
  }
}

void RewriteGridPixel(Surface& view, int x, int y) { view.WritePixel(x, y, GridColour(view.ReadPixel(x, y))); }

}  // namespace

void CaptureLuma(Workspace& ws, EngineHost& host) {
  const KernelSet& kernels = ActiveKernels();
  for (int y = 0; y < kViewHeight; ++y) {
    host.SetProgress(y);
    kernels.captureGrey(ws.SourceView.Bits() + y * kViewWidth, kViewWidth, ws.LumaBuffer[y]);
  }
  host.SetProgress(0);
}

void QuantizePreview(Workspace& ws, DitherKind kind, bool additive) {
  // The average of each pair and its level are computed in one pass; the LevelMap ends
  // holding the levels either way.
  const KernelSet& kernels = ActiveKernels();
  std::uint32_t* view = ws.PreviewView.MutableBits();
  for (int y = 0; y < kViewHeight; ++y) {
    // The pattern repeats every four fat pixels, so eight offsets hold two periods. At row 0, k =
    // 1 the entry 13 gives 52 or -52; None leaves zeros.
    int offsets[8] = {};
    if (kind != DitherKind::None)
      for (int k = 0; k < 8; ++k) offsets[k] = (additive ? 4 : -4) * kOrderedDitherMatrix[k % 4][y % 4];
    kernels.quantizePairs(ws.LumaBuffer[y], kFatWidth, offsets, ws.LevelMap[y]);
    kernels.paintLevelPairs(ws.LevelMap[y], kFatWidth, kLevelPixelPairs, view + y * kViewWidth);
  }
}

void ApplyGridOverlay(Workspace& ws) {
  Surface& view = ws.PreviewView;
  for (int y = 0; y < kViewHeight; ++y)
    for (int x = 0; x < kViewWidth; x += kCellViewWidth) RewriteGridPixel(view, x, y);
  // Pixels on the vertical lines are skipped here, since inverting a crossing twice would restore
  // it.
  for (int y = 0; y < kViewHeight; y += kCellHeight)
    for (int x = 0; x < kViewWidth; ++x)
      if (x % kCellViewWidth != 0) RewriteGridPixel(view, x, y);
}
