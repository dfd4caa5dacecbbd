// The picture options of a conversion: framing, tone and the dithers beyond the two
// radio buttons.
#include <algorithm>

#include "Conversion.h"
#include "Decoders.h"
#include "PictureLoading.h"

Picture Conversion::Framed(const Picture& decoded) const {
  switch (options_.frame) {
    case FrameMode::Fit: return FitPicture(decoded);
    case FrameMode::Fill: return FillPicture(decoded);
    case FrameMode::Actual: break;
  }
  return {};
}

void Conversion::TakePicture(Picture& decoded, Picture& framed) {
  Workspace& ws = *ws_;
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

void Conversion::MeasureRange() {
  // Fit's black margins are not the picture's and would pull its darkest point to 0.
  const Picture& shown = ws_->SourcePicture;
  Placement p{0, 0, shown.width, shown.height};
  if (options_.frame == FrameMode::Fit) p = FitPlacement(decoded_.width, decoded_.height);
  range_ = MeasureLumaRange(shown, static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                            static_cast<int>(p.height));
  rangeMeasured_ = true;
  UpdateToneTable();
}

void Conversion::UpdateToneTable() {
  toneTable_ = MakeToneTable(options_.tone, range_);
  toneChanges_ = !IsIdentity(toneTable_);
}

void Conversion::TakeOptions(const PictureOptions& options) {
  options_ = options;
  UpdateToneTable();
}

void Conversion::ChooseFrame(FrameMode mode) {
  if (mode == options_.frame) return;
  if (!HasPicture()) {
    options_.frame = mode;
    return;
  }
  Workspace& ws = *ws_;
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
  const FrameMode before = options_.frame;
  options_.frame = mode;
  Picture framed;
  try {
    framed = Framed(decoded);
  } catch (...) {
    options_.frame = before;
    throw;
  }
  TakePicture(decoded, framed);
  decodedScale_ = mode == FrameMode::Actual ? 1 : reducedBy;
  ShowSource();
  front_.ShowScroll(scroll_);
}

void Conversion::SetTone(const ToneSettings& tone) {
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

void Conversion::ChooseDitherKind(DitherKind kind) {
  if (kind == options_.dither) return;
  options_.dither = kind;
  Requantize();
}

void Conversion::SetDitherStrength(int percent) {
  percent = std::clamp(percent, 0, kFullStrength);
  if (percent == options_.ditherStrength) return;
  options_.ditherStrength = percent;
  if (options_.dither == DitherKind::Ordered8 || options_.dither == DitherKind::FloydSteinberg || options_.dither == DitherKind::Atkinson)
    Requantize();
}

void Conversion::StartWith(FrameMode frame, const ToneSettings& tone, DitherKind kind, int strength) {
  options_.frame = frame;
  options_.dither = kind;
  options_.ditherStrength = std::clamp(strength, 0, kFullStrength);
  SetTone(tone);
}
