// The picture of a conversion and its options: opening, scrolling, framing, tone and the dithers.
#include "PictureState.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>

#include "Decoders.h"
#include "EngineHost.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "PictureMemory.h"
#include "Quantizer.h"

namespace {

std::string Range(int minimum) { return std::to_string(minimum) + "..0"; }

bool InRange(int position, int minimum) { return position >= minimum && position <= 0; }

}  // namespace

// Fit and Fill need no more than twice the pixels of what covers the view.
DecodeScale ScaleFor(FrameMode frame) {
  const bool framing = frame != FrameMode::Actual;
  return {framing ? kViewWidth : 0, framing ? kViewHeight : 0};
}

PictureState::PictureState(Workspace& ws, FrontEnd& front, EngineHost& host) : ws_(ws), front_(front), host_(host) {}

void PictureState::Requantize() {
  DitherPreview(ws_, options_.dither, options_.ditherStrength, options_.additive);
  if (options_.grid) ApplyGridOverlay(ws_);
}

void PictureState::CaptureToned() {
  CaptureLuma(ws_, host_);
  if (toneChanges_) ApplyTone(ws_, toneTable_);
}

void PictureState::ShowSource() {
  ws_.SourceView.DrawPicture(ws_.SourcePicture, scroll_.h, scroll_.v);
  CaptureToned();
  Requantize();
}

void PictureState::OpenImage(const std::string& path) {
  // Decoded and framed aside and taken only once whole, so a failure changes nothing.
  DecodeScale scale = ScaleFor(options_.frame);
  Picture decoded = ReadPictureFile(path, &scale);
  ShowOpened(decoded, scale.reducedBy, path, 0);
}

void PictureState::ShowOpened(Picture& decoded, int reducedBy, const std::string& path, int gifFrame) {
  Picture framed = Framed(decoded, options_.frame);
  front_.ShowProgress(0);
  Workspace& ws = ws_;
  TakePicture(decoded, framed);
  path_ = path;
  gifFrame_ = gifFrame;
  decodedScale_ = reducedBy;

  // Not cleared first: where the picture does not reach, the view keeps what it showed.
  ws.SourceView.DrawPicture(ws.SourcePicture, scroll_.h, scroll_.v);
  CaptureToned();
  front_.ShowScroll(scroll_);

  front_.ShowProgress(0);
  ws.PictureLoaded = true;
  pictureMissing_.reset();
  front_.ShowStatus("Loaded " + path + (gifFrame > 0 ? " (frame " + std::to_string(gifFrame) + ")" : ""));
  Requantize();
}

void PictureState::ScrollTo(int h, int v) {
  if (!InRange(h, scroll_.hMinimum) || !InRange(v, scroll_.vMinimum))
    throw Failure("outside the scroll range: horizontal " + Range(scroll_.hMinimum) + ", vertical " +
                  Range(scroll_.vMinimum));
  // Two scroll bars, two redraws: horizontal first, so a picture smaller than the view
  // leaves on screen what the first one drew.
  if (h != scroll_.h) {
    scroll_.h = h;
    ShowSource();
  }
  if (v != scroll_.v) {
    scroll_.v = v;
    ShowSource();
  }
  front_.ShowScroll(scroll_);
}

void PictureState::ChooseAdditive(bool on) {
  if (on == options_.additive) return;
  options_.additive = on;
  // Without an ordered matrix there is nothing to add.
  if (options_.dither == DitherKind::Ordered4 || options_.dither == DitherKind::Ordered8) Requantize();
}

void PictureState::ChooseGrid(bool on) {
  if (on == options_.grid) return;
  options_.grid = on;
  ApplyGridOverlay(ws_);  // its own inverse
}

ScreenSource PictureState::CurrentSource() const {
  ScreenSource source;
  std::error_code unknown;
  const std::filesystem::path absolute = std::filesystem::absolute(path_, unknown);
  source.path = unknown ? path_ : absolute.string();
  source.gifFrame = gifFrame_;
  source.horizontal = scroll_.h;
  source.vertical = scroll_.v;
  static_cast<PictureOptions&>(source) = options_;
  return source;
}

Picture PictureState::Framed(const Picture& decoded, FrameMode frame) {
  try {
    switch (frame) {
      case FrameMode::Fit: return FitPicture(decoded);
      case FrameMode::Fill: return FillPicture(decoded);
      case FrameMode::Actual: break;
    }
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to frame a picture of " + PictureDimensions(decoded.width, decoded.height));
  }
  return {};
}

void PictureState::TakePicture(Picture& decoded, Picture& framed) {
  Workspace& ws = ws_;
  if (options_.frame == FrameMode::Actual) {
    ws.SourcePicture = std::move(decoded);
    decoded_ = Picture{};
  } else {
    if (&decoded != &decoded_) decoded_ = std::move(decoded);
    ws.SourcePicture = std::move(framed);
  }
  // A smaller picture leaves a minimum as it was, so the earlier range can still be
  // scrolled; a framed one is never smaller than the view.
  const int width = ws.SourcePicture.width;
  const int height = ws.SourcePicture.height;
  if (width >= kViewWidth) scroll_.hMinimum = kViewWidth - width;
  if (height >= kViewHeight) scroll_.vMinimum = kViewHeight - height;
  const bool centred = options_.frame == FrameMode::Fill;
  scroll_.h = centred ? CentredScrollPosition(width, kViewWidth) : 0;
  scroll_.v = centred ? CentredScrollPosition(height, kViewHeight) : 0;
  rangeMeasured_ = false;
  if (options_.tone.autoLevels) MeasureRange();
}

void PictureState::MeasureRange() {
  // Fit's black margins are not the picture's and would pull its darkest point to 0.
  const Picture& shown = ws_.SourcePicture;
  Placement p{0, 0, shown.width, shown.height};
  if (options_.frame == FrameMode::Fit) p = FitPlacement(decoded_.width, decoded_.height);
  range_ = MeasureLumaRange(shown, static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                            static_cast<int>(p.height));
  rangeMeasured_ = true;
  UpdateToneTable();
}

void PictureState::UpdateToneTable() {
  toneTable_ = MakeToneTable(options_.tone, range_);
  toneChanges_ = !IsIdentity(toneTable_);
}

void PictureState::TakeOptions(const PictureOptions& options) {
  options_ = options;
  UpdateToneTable();
}

void PictureState::ChooseFrame(FrameMode mode) {
  if (mode == options_.frame) return;
  if (!HasPicture()) {
    options_.frame = mode;
    return;
  }
  Workspace& ws = ws_;
  // Everything that can fail comes first: a decode at full size, the framing.
  Picture again;
  DecodeScale scale{kViewWidth, kViewHeight};
  if (mode == FrameMode::Actual && decodedScale_ != 1) {
    again = ReadPictureFile(path_);
  } else if (options_.frame == FrameMode::Actual) {
    // As Open in this framing would have decoded it, where the file allows; else the
    // picture at full size is framed.
    std::optional<Picture> smaller = ReadPictureSmaller(path_, ws.SourcePicture.width, ws.SourcePicture.height, scale);
    if (smaller) again = std::move(*smaller);
  }
  const int reducedBy = again.pixels.empty() ? decodedScale_ : scale.reducedBy;
  Picture& decoded = !again.pixels.empty() ? again : options_.frame == FrameMode::Actual ? ws.SourcePicture : decoded_;
  Picture framed = Framed(decoded, mode);
  options_.frame = mode;
  TakePicture(decoded, framed);
  decodedScale_ = mode == FrameMode::Actual ? 1 : reducedBy;
  ShowSource();
  front_.ShowScroll(scroll_);
}

void PictureState::SetTone(const ToneSettings& tone) {
  options_.tone.brightness = std::clamp(tone.brightness, -kToneLimit, kToneLimit);
  options_.tone.contrast = std::clamp(tone.contrast, -kToneLimit, kToneLimit);
  options_.tone.gamma = std::clamp(tone.gamma, kMinGamma, kMaxGamma);
  options_.tone.autoLevels = tone.autoLevels;
  if (options_.tone.autoLevels && !rangeMeasured_ && HasPicture())
    MeasureRange();
  else
    UpdateToneTable();
  if (HasPicture()) ShowSource();
}

void PictureState::ChooseDitherKind(DitherKind kind) {
  if (kind == options_.dither) return;
  options_.dither = kind;
  Requantize();
}

void PictureState::SetDitherStrength(int percent) {
  percent = std::clamp(percent, 0, kFullStrength);
  if (percent == options_.ditherStrength) return;
  options_.ditherStrength = percent;
  if (options_.dither == DitherKind::Ordered8 || options_.dither == DitherKind::FloydSteinberg ||
      options_.dither == DitherKind::Atkinson)
    Requantize();
}

void PictureState::StartWith(FrameMode frame, const ToneSettings& tone, DitherKind kind, int strength) {
  options_.frame = frame;
  options_.dither = kind;
  options_.ditherStrength = std::clamp(strength, 0, kFullStrength);
  SetTone(tone);
}

std::optional<ProjectPicture> PictureState::PictureToKeep() const {
  if (ws_.PictureLoaded) return ProjectPicture{std::filesystem::absolute(path_).string(), scroll_.h, scroll_.v};
  return pictureMissing_;
}

void PictureState::TakeProject(const PictureOptions& options, std::optional<Picture> decoded, Picture& framed,
                               int reducedBy, const std::string& picturePath,
                               const std::optional<ProjectPicture>& picture) {
  rangeMeasured_ = false;
  TakeOptions(options);
  scroll_ = {};
  path_.clear();
  gifFrame_ = 0;
  decoded_ = Picture{};
  pictureMissing_.reset();
  if (!decoded) {
    pictureMissing_ = picture;
    return;
  }
  TakePicture(*decoded, framed);
  ws_.PictureLoaded = true;
  path_ = picturePath;
  decodedScale_ = reducedBy;
  scroll_.h = std::clamp(picture->horizontal, scroll_.hMinimum, 0);
  scroll_.v = std::clamp(picture->vertical, scroll_.vMinimum, 0);
  ShowSource();
}
