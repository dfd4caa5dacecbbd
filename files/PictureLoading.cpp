#include "PictureLoading.h"

#include <vector>

#include "Decoders.h"
#include "Failure.h"
#include "FileAccess.h"
#include "Quantizer.h"

const char kPictureFilter[] = "Image file (*.jpg *.jpeg *.bmp *.png)|*.jpg;*.jpeg;*.bmp;*.png";

Picture ReadPictureFile(const std::string& path) {
  // The first bytes decide, so a file that is no picture is never read whole.
  constexpr std::size_t kHead = 16;
  const std::vector<std::uint8_t> head = ReadFileStart(path, kHead);
  const PictureKind kind = RecognisePicture(head.data(), head.size());
  if (kind == PictureKind::None) throw Failure(path + " is not a JPEG, BMP or PNG picture");

  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  switch (kind) {
    case PictureKind::Jpeg: return DecodeJpeg(bytes.data(), bytes.size());
    case PictureKind::Bmp: return ReadBmp(bytes.data(), bytes.size());
    case PictureKind::Png: return ReadPng(bytes.data(), bytes.size());
    case PictureKind::None: break;
  }
  throw Failure(path + " is not a JPEG, BMP or PNG picture");
}

bool OpenPicture(Workspace& ws, FilesHost& host) {
  const auto chosen = host.ChooseFileToOpen({kPictureFilter, "*.jpg;*.bmp", "jpg;bmp"});
  if (!chosen) return false;
  LoadPicture(ws, host, *chosen);
  return true;
}

void LoadPicture(Workspace& ws, FilesHost& host, const std::string& path) {
  // Decoded aside and taken only once it is whole, so a failure changes nothing.
  Picture picture = ReadPictureFile(path);
  host.SetProgress(0);
  ws.SourcePicture = std::move(picture);

  // Not cleared first: where the picture does not reach, the view keeps what it showed.
  ws.SourceView.DrawPicture(ws.SourcePicture, 0, 0);
  CaptureLuma(ws, host);

  // A smaller picture leaves a minimum as it was, so the earlier range can still be scrolled.
  host.SetScrollPositions(0, 0);
  const int width = ws.SourcePicture.width;
  const int height = ws.SourcePicture.height;
  if (width >= kViewWidth) host.SetHorizontalMinimum(kViewWidth - width);
  if (height >= kViewHeight) host.SetVerticalMinimum(kViewHeight - height);

  host.SetProgress(0);
  ws.PictureLoaded = true;
  host.SetStatusText("Loaded " + path);
  QuantizePreview(ws, host.DitherChoice(), host.AdditiveDither());
}

void ShowSourceAt(Workspace& ws, EngineHost& host, int h, int v) {
  ws.SourceView.DrawPicture(ws.SourcePicture, h, v);
  CaptureLuma(ws, host);
  QuantizePreview(ws, host.DitherChoice(), host.AdditiveDither());
}
