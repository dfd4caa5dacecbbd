#pragma once
// The picture of a conversion and its options: the picture shown and where it came from, its
// framing, tone, dithers, threshold, grid and matching, the scroll bars, and what it captures
// into the preview. None of it is work: nothing here is a step to undo. Each command is
// described where Conversion forwards to it.
#include <optional>
#include <string>

#include "FrontEnd.h"
#include "PictureOptions.h"
#include "Tone.h"
#include "Workspace.h"

class EngineHost;
struct DecodeScale;

// The decode Open Image asks for in a framing: Fit and Fill need no more than twice the
// pixels of what covers the view.
DecodeScale ScaleFor(FrameMode frame);

class PictureState {
 public:
  // Draws into ws; host gives the engine the options and the progress.
  PictureState(Workspace& ws, FrontEnd& front, EngineHost& host);

  const PictureOptions& Options() const { return options_; }
  const ScrollState& Scroll() const { return scroll_; }
  bool HasPicture() const { return ws_.PictureLoaded; }
  // The file of the picture shown, as it was opened; empty when none is.
  std::string PicturePath() const { return HasPicture() ? path_ : std::string(); }

  void OpenImage(const std::string& path);
  // Takes a decoded picture (reducedBy as its decode tells) as the one shown, as Open Image
  // does; gifFrame: which frame of its file it is.
  void ShowOpened(Picture& decoded, int reducedBy, const std::string& path, int gifFrame);
  void ScrollTo(int h, int v);

  void ChooseAdditive(bool on);
  void ChooseGrid(bool on);
  void SetThresholdText(const std::string& text) { options_.threshold = text; }
  void ChooseMatch(Matching match) { options_.match = match; }
  void ChooseFrame(FrameMode mode);
  void SetTone(const ToneSettings& tone);
  void ChooseDitherKind(DitherKind kind);
  void SetDitherStrength(int percent);
  void StartWith(FrameMode frame, const ToneSettings& tone, DitherKind kind, int strength);
  // The options of a screen's source, as they were, nothing drawn.
  void TakeOptions(const PictureOptions& options);

  // The source of what the current screen is processed from now.
  ScreenSource CurrentSource() const;

  // The picture a project keeps: the one shown, or the one an opened project could not open.
  std::optional<ProjectPicture> PictureToKeep() const;
  // After the work was made fresh for an opened project: its options, and its picture when it
  // could be decoded (framed as its options frame it; reducedBy as its decode tells), shown
  // from the scroll positions kept, clamped into range; else the picture it names kept for
  // the next save.
  void TakeProject(const PictureOptions& options, std::optional<Picture> decoded, Picture& framed, int reducedBy,
                   const std::string& picturePath, const std::optional<ProjectPicture>& picture);

  // The decoded picture framed as frame frames it (nothing in Actual size).
  static Picture Framed(const Picture& decoded, FrameMode frame);

 private:
  void ShowSource();
  void CaptureToned();
  void Requantize();
  // Takes the decoded picture and its framed copy as the shown one, with the scroll
  // positions and ranges for it; cannot fail.
  void TakePicture(Picture& decoded, Picture& framed);
  void MeasureRange();
  void UpdateToneTable();

  Workspace& ws_;
  FrontEnd& front_;
  EngineHost& host_;
  PictureOptions options_;  // Ordered dither, additive on, threshold "8"
  ScrollState scroll_;
  // While Fit or Fill shows a framed copy, the picture as decoded (to 1 / decodedScale_ of
  // its size); in Actual size the SourcePicture is it and this stays empty.
  Picture decoded_;
  int decodedScale_ = 1;
  std::string path_;  // of the picture shown, to decode it again at full size
  int gifFrame_ = 0;  // which frame of path_ is shown
  LumaRange range_;   // of the picture shown, once measured for auto levels
  bool rangeMeasured_ = false;
  ToneTable toneTable_{};
  bool toneChanges_ = false;                      // the table is not the identity
  std::optional<ProjectPicture> pictureMissing_;  // an opened project's picture that could not be opened
};
