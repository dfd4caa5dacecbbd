#include "Session.h"

#include <string>

#include "Codebook.h"
#include "CodebookFiles.h"
#include "Failure.h"
#include "FileAccess.h"
#include "PictureLoading.h"
#include "PngWriter.h"
#include "Quantizer.h"
#include "ScreenMapping.h"

void BatchHost::SetScrollPositions(int newH, int newV) {
  // Two scroll bars, two change events: horizontal first.
  if (newH != h) {
    h = newH;
    ShowSourceAt(ws_, *this, h, v);
  }
  if (newV != v) {
    v = newV;
    ShowSourceAt(ws_, *this, h, v);
  }
}

void BatchHost::SetHorizontalMinimum(int minimum) {
  hMinimum = minimum;
  if (h < minimum) SetScrollPositions(minimum, v);
}

void BatchHost::SetVerticalMinimum(int minimum) {
  vMinimum = minimum;
  if (v < minimum) SetScrollPositions(h, minimum);
}

Session::Session(std::ostream& out) : out_(out), ws_(std::make_unique<Workspace>()), host_(*ws_) {
  ClearCodebook(*ws_);
  DrawCodebook(*ws_);
  HighlightSlot(*ws_, ws_->CodebookCursor);
}

namespace {

// A silent no-op in a script hides a mistake, so the window's quiet guards fail here.
void NeedPicture(const Workspace& ws) {
  if (!ws.PictureLoaded) throw Failure("no picture is open");
}

void NeedProcess(const Workspace& ws) {
  if (!ws.Processed) throw Failure("no screen has been processed yet");
}

const Surface& ViewSurface(const Workspace& ws, View view) {
  switch (view) {
    case View::Source: return ws.SourceView;
    case View::Preview: return ws.PreviewView;
    case View::Result: return ws.ResultView;
    case View::Codebook: return ws.CodebookView;
  }
  return ws.SourceView;
}

std::string Range(int minimum) { return std::to_string(minimum) + "..0"; }

}  // namespace

void Session::Run(const Step& step) {
  Workspace& ws = *ws_;
  switch (step.command) {
    case Command::Open: LoadPicture(ws, host_, step.path); break;
    case Command::Scroll:
      if (step.a < host_.hMinimum || step.b < host_.vMinimum)
        throw Failure("outside the scroll range: horizontal " + Range(host_.hMinimum) + ", vertical " +
                      Range(host_.vMinimum));
      host_.SetScrollPositions(step.a, step.b);
      break;
    case Command::Dither: {
      // Only a button that becomes chosen quantizes again.
      const DitherMode mode = step.a ? DitherMode::Ordered : DitherMode::None;
      if (mode == host_.dither) break;
      host_.dither = mode;
      QuantizePreview(ws, host_.dither, host_.additive);
      break;
    }
    case Command::Additive:
      // A click toggles the box; setting it to what it shows is no click.
      if ((step.a != 0) == host_.additive) break;
      host_.additive = step.a != 0;
      if (host_.dither == DitherMode::Ordered) QuantizePreview(ws, host_.dither, host_.additive);
      break;
    case Command::Threshold: host_.threshold = step.text; break;
    case Command::New:
    case Command::Append:
      NeedPicture(ws);
      BuildCodebook(ws, host_, step.command == Command::New);
      break;
    case Command::Clear: Clear(ws); break;
    case Command::AddCell:
      NeedPicture(ws);
      AddCellAt(ws, step.a, step.b);
      break;
    case Command::Slot: SelectSlotAt(ws, 8 * (step.a % 32), 8 * (step.a / 32)); break;
    case Command::Screen:
      host_.screen = step.a;
      RenderScreen(ws, host_);
      break;
    case Command::Process:
      NeedPicture(ws);
      ProcessScreen(ws, host_);
      break;
    case Command::LoadCodebook: ReadCodebookFile(ws, step.path); break;
    case Command::SaveCodebook: WriteCodebookFile(ws, step.path); break;
    case Command::SaveScreen:
      NeedProcess(ws);
      WriteScreenFile(ws, host_.screen, step.path);
      break;
    case Command::SaveView: {
      const std::vector<std::uint8_t> png = EncodeSurfacePng(ViewSurface(ws, step.view));
      ReplaceFile(step.path, png.data(), png.size());
      break;
    }
    case Command::Stats:
      NeedProcess(ws);
      PrintStats();
      break;
  }
}

void Session::PrintStats() {
  const Workspace& ws = *ws_;
  const std::uint8_t* screen = ws.ScreenBank + kScreenStride * host_.screen;
  bool used[kSlots] = {};
  unsigned long sad = 0;
  int exact = 0;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const int slot = screen[kColumns * row + column];
      used[slot] = true;
      unsigned cellSad = 0;
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 4; ++k) {
          const int a = ws.LevelMap[8 * row + r][4 * column + k];
          const int b = ws.Codebook[SlotRowOffset(slot, r) + k];
          cellSad += static_cast<unsigned>(a > b ? a - b : b - a);
        }
      sad += cellSad;
      if (cellSad == 0) ++exact;
    }
  int slotsUsed = 0, slotsFilled = 0;
  for (int s = 0; s < kSlots; ++s) {
    slotsUsed += used[s];
    bool empty = true;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k) empty = empty && ws.Codebook[SlotRowOffset(s, r) + k] == 0;
    slotsFilled += !empty;
  }
  // The mean over 1000 cells has exactly three decimals.
  const std::string thousandths = std::to_string(1000 + sad % 1000).substr(1);
  out_ << "screen " << host_.screen << "\n"
       << "slots used: " << slotsUsed << "\n"
       << "slots not empty: " << slotsFilled << "\n"
       << "SAD: " << sad << " (mean " << sad / 1000 << "." << thousandths << " per cell)\n"
       << "cells matched exactly: " << exact << " of " << kCellsPerScreen << "\n";
}
