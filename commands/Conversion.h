#pragma once
// One conversion: the workspace and every option between commands, with one member per
// user command. The window and vorn-batch both go through it; it reports what they show
// to their FrontEnd. Errors raise Failure (or another std::exception) and change nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cell.h"
#include "Dither.h"
#include "Matching.h"
#include "EngineHost.h"
#include "Exports.h"
#include "Framing.h"
#include "FrontEnd.h"
#include "Optimiser.h"
#include "Picture.h"
#include "PictureOptions.h"
#include "ProjectFile.h"
#include "Quality.h"
#include "SavedWork.h"
#include "Tone.h"
#include "WorkHistory.h"
#include "Workspace.h"

// The highest position of a click in the preview, a slot number and a screen number.
constexpr int kLastViewX = kViewWidth - 1;   // 319
constexpr int kLastViewY = kViewHeight - 1;  // 199
constexpr int kLastSlot = kSlots - 1;        // 255
constexpr int kLastScreen = kScreens - 1;    // 63

// What --stats prints for one screen.
struct ScreenStatistics {
  int screen = 0;         // 0..63
  int slotsUsed = 0;      // distinct slots the screen names, 1..256
  int slotsNotEmpty = 0;  // slots holding any level but 0
  unsigned long sad = 0;  // result against the preview over all 1000 cells, 0..96000
  int exactCells = 0;     // cells whose slot equals them, 0..1000
};

// The four views, as the window shows them, and the error view of the current screen (a
// picture of its own, with its legend: ViewOf does not give it).
// The seen error view likewise shows where the current screen's seen error lies.
enum class View { Source, Preview, Result, Codebook, Error, SeenError };
// As vorn-batch names them, and the start of the window's file names for them.
inline constexpr NameTable<View, 6> kViewNames{{"source", "preview", "result", "codebook", "error", "seen-error"}};

// What Optimise did.
struct OptimiseSummary {
  bool cancelled = false;    // nothing changed
  bool keptOld = false;      // the codebook was at least as good and stays
  int screens = 0;           // recorded screens fitted, 1..64
  int slotsFilled = 0;       // non-empty slots now, 0..256
  std::uint64_t sad = 0;     // total over every recorded screen now
  std::uint64_t oldSad = 0;  // the same before
  bool seen = false;         // fitted as seen: the figures below, not the SAD ones, tell how well
  double seenError = 0;      // the mean seen error (kSeenSigma) of the screens fitted, now
  int screensWorse = 0;      // screens whose SAD ended above the one before
  std::uint64_t sadLost = 0, sadGained = 0;  // over those screens, and over the others
};

// The quality report over every recorded screen.
// The seen error of one screen at a normal distance (kSeenSigma) and close up (kSeenSigmaClose);
// not known for a screen whose picture's greys were not kept (one from an older project).
struct SeenFigures {
  bool known = false;
  double normal = 0;
  double close = 0;
};

struct QualityReport {
  std::vector<ScreenQuality> screens;  // in screen order
  std::vector<SeenFigures> seen;       // beside each screen
  int slotsFilled = 0;                 // non-empty slots of the codebook
  std::uint64_t sad = 0;               // over every recorded screen
  int exactCells = 0;
  SeenFigures seenOverall;             // the mean over the screens whose seen error is known
  std::vector<std::int64_t> sadBeforeOptimise;  // beside each screen; kSadNotKnown where not known
  // Of the screens whose SAD before Optimise is known, those whose SAD is above it now; none
  // when no screen's is known.
  std::optional<int> screensWorseAfterOptimise;
};

// paths with each folder among them replaced by its pictures (.jpg, .jpeg, .bmp, .png, .gif, in
// any case) in name order; raises Failure for a folder that holds none or cannot be read.
std::vector<std::string> PicturesToProcess(const std::vector<std::string>& paths);

// How a command that cannot run yet (no picture, nothing processed) ends.
enum class Guards {
  Quiet,   // does nothing, as the window's buttons do
  Refuse,  // raises Failure, so a script's mistake is not hidden
};

class Conversion : private EngineHost {
 public:
  // Starts with an empty codebook drawn and slot 0 highlighted; Ordered dither, additive
  // on, threshold "8", screen 0, grid off, scroll at 0, 0.
  Conversion(FrontEnd& front, Guards guards);
  ~Conversion() override;
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The buffers and the views, for showing and saving them.
  const Workspace& Work() const { return *ws_; }

  bool Additive() const { return options_.additive; }
  bool Grid() const { return options_.grid; }
  const std::string& ThresholdText() const { return options_.threshold; }
  int Screen() const { return screen_; }  // 0..63
  const ScrollState& Scroll() const { return scroll_; }
  bool HasPicture() const { return ws_->PictureLoaded; }
  bool HasResult() const { return ws_->Processed; }

  // Decodes the picture at path and shows it from its top-left corner, scroll at 0, 0
  // (framed first in Fit or Fill; Fill shows the middle of what it covers). An animated GIF
  // gives its first frame.
  void OpenImage(const std::string& path);
  // Moves the source to (h, v), horizontal first; each position must lie in its range.
  void ScrollTo(int h, int v);
  // Options; a change the preview depends on quantizes it again.
  void ChooseAdditive(bool on);
  void ChooseGrid(bool on);
  // As typed; anything that is no signed 32-bit number counts as 0 when used.
  void SetThresholdText(const std::string& text);

  void NewCodebook();
  void AppendToCodebook();
  void ClearCodebook();
  // The cell under preview position (x, y) into the slot at the cursor, unless a slot holds it.
  void AddCell(int x, int y);
  // The cursor to the slot under codebook-view position (x, y) / to slot 0..255.
  void PickSlot(int x, int y);
  void SelectSlot(int slot);

  // Maps the picture into the current screen, which remembers where it came from (its Origin).
  void Process();

  // Pictures into screens (Sources.cpp). Each picture of paths (every frame of an animated
  // GIF, up to 64) is opened as Open Image opens it into the next screen from the current one
  // (the first into the current one) and processed as Process does, with the options as they
  // are; the whole run is one step. keepGoing(picture, screensDone) is asked before each
  // picture or frame (picture indexes paths); false stops there. Raises Failure at the first
  // picture that cannot be opened, and when pictures are left after screen 63 ("2 pictures left
  // over: 64 screens are full"); the screens before stay done, the last picture opened stays
  // shown and its screen current. Returns how many screens were processed.
  // A folder among paths gives its pictures (.jpg, .jpeg, .bmp, .png, .gif) in name order, as
  // PicturesToProcess lists them, and picture indexes that list.
  int ProcessEach(const std::vector<std::string>& paths,
                  const std::function<bool(std::size_t picture, int screensDone)>& keepGoing = {});
  // Where screen 0..63 came from when it was last processed; null when that is not known (never
  // processed, opened from a screen file, or from a project written before screens kept it).
  const ScreenOrigin* Origin(int screen) const { return records_.origins[ClampScreenNumber(screen)].get(); }
  // "beach.jpg", "anim.gif #3" (its fourth frame): the source's file name, for the screens overview; empty
  // without an origin.
  std::string SourceName(int screen) const;
  // Makes screen 0..63 the current one and opens its source again as it was when processed: its
  // picture (its frame of a GIF) with its framing, tone, dither, threshold, grid and matching, scrolled
  // where it was, so that a Process maps it again. Not a step. Raises Failure, changing
  // nothing, when the screen has no source or its picture cannot be opened.
  void Reopen(int screen);
  // Any number, clamped into 0..63; shows that screen as the codebook holds it now.
  void ChooseScreen(int screen);
  // The slot at the cursor into the current screen's cell under view position (x, y),
  // shown in the result; needs a Process and the cursor on a slot (0..255).
  void PlaceSlot(int x, int y);
  // Boxes the result cell under preview position (x, y); needs a Process.
  void Hover(int x, int y);

  // Files at exactly the path given. A codebook file longer than 2048 bytes is read from
  // its first 2048, which the status line says.
  void OpenCodebook(const std::string& path);
  void SaveCodebook(const std::string& path);
  void SaveScreen(const std::string& path);
  // The window's names: ".raw" added when missing; for a screen, its number before it.
  // The window's codebook save: the character set is packed first, whether or not the
  // save goes ahead; then choose() names the file (nothing: stop) and ".raw" is added when missing.
  // Both return the path written (empty when nothing was).
  std::string SaveCodebookChosen(const std::function<std::optional<std::string>()>& choose);
  std::string SaveScreenNamed(const std::string& chosen);
  // Whether a screen can be saved now, before its file is chosen; as the save's own guard.
  bool ReadyToSaveScreen() const;

  // Of the current screen; needs a Process.
  ScreenStatistics Statistics() const;

  // The optimiser's data, kept apart from the codebook (Clear codebook keeps it): the preview
  // cells each screen (0..63) was last processed from, and the slots Optimise keeps.
  bool HasTrainingRecord(int screen) const { return records_.training[ClampScreenNumber(screen)] != nullptr; }
  const ScreenCells& TrainingRecord(int screen) const { return *records_.training[ClampScreenNumber(screen)]; }
  int TrainingRecords() const;  // how many screens have one, 0..64
  const std::array<bool, kSlots>& LockedSlots() const { return records_.locked; }
  // Slots first..last (each 0..255, first <= last) kept, or no longer kept, by Optimise.
  void LockSlots(int first, int last, bool locked = true);

  // Slot operations, character edits and painting (SlotCommands.cpp). Slots are 0..255; a slot
  // operation renumbers every screen so each shows what it showed (merging aside), and locks
  // go with their slots. The views follow at once.
  void SwapSlots(int a, int b);
  // The others shift one place to close the gap.
  void MoveSlot(int from, int to);
  // Cells naming `from` name `into`; `from` is emptied and unlocked.
  void MergeSlots(int into, int from);
  // Removes the slots no cell of a screen holding work names (locked ones stay), the rest
  // moving down in order, and puts the cursor on the first slot left empty; returns the slots kept.
  int CompactSlots();
  // Most used first (over the screens holding work), ties and unused slots in their order.
  void SortSlotsByUse();
  // The slot's 32 levels; the codebook view and the screen shown follow.
  void SetCharacter(int slot, const Cell& cell);
  Cell Character(int slot) const;
  // The slot at the cursor into each cell a drag passes, each cell as PlaceSlot puts it.
  // Between BeginStroke and EndStroke the changes make one step (a drag, a stroke of the
  // character editor); a BeginStroke during one changes nothing.
  void BeginStroke();
  void EndStroke();
  // The cursor to the slot of the current screen's cell under view position (x, y); needs a Process.
  void PickCellSlot(int x, int y);
  // "cell 12,7: slot 41, used 17 times" for the cell under view position (x, y) of the
  // current screen (the uses counted in it); empty before a Process or outside the view.
  std::string CellReport(int x, int y) const;
  // Boxes every cell of the current screen naming the slot at the cursor; returns how many.
  // The boxes go at the next repaint of the result, as the hover box does.
  int FindSlotCells();

  // Replaces the codebook with one of at most `slots` (1..256) non-empty slots fitted to every
  // recorded screen, locked slots kept, unless the old one is as good and within the budget;
  // then maps every recorded screen again as Process does and repaints the current one.
  // keepGoing is asked now and then; false cancels and changes nothing.
  OptimiseSummary Optimise(int slots, const std::function<bool()>& keepGoing = {});
  // Needs a recorded screen.
  QualityReport Report() const;
  // {"version": 1, "screens": [...], "overall": {...}}, laid out in the README.
  std::string ReportJson() const;
  void SaveReport(const std::string& path) const;
  // The error view of the current screen; needs its training record.
  Picture ErrorView() const;
  // The seen error view of the current screen; needs its training record and its picture's
  // greys (SeenOf(Screen()).known).
  Picture SeenErrorView() const;

  // How Process maps cells and Optimise fits the codebook (Sad at start): by the least
  // difference from the preview, or as seen (the picture's own greys). New, Append and the
  // dithers are the same in both: they give the codebook a start.
  Matching Match() const { return options_.match; }
  void ChooseMatch(Matching match) { options_.match = match; }
  // The seen error of screen 0..63 as it is now; not known without the greys it was processed from.
  SeenFigures SeenOf(int screen) const;
  // One step to the best picture: matching as seen, the current screen processed, then every
  // processed screen fitted as seen to all 256 slots (cancelled: the work as it was).
  OptimiseSummary BestPicture(const std::function<bool()>& keepGoing = {});

  // Source, Preview, Result or Codebook.
  const Surface& ViewOf(View view) const;
  // The view as an 8-bit RGB PNG file, at exactly the path given (the error view needs the
  // current screen's training record).
  void SaveView(View view, const std::string& path) const;
  // The character sheet (every slot at 2x under its number, 16 to a row) as PNG.
  void SaveCharacterSheet(const std::string& path) const;

  // The picture options (PictureOptions.cpp). Each change shows the picture again at once.
  FrameMode Frame() const { return options_.frame; }
  const ToneSettings& Tone() const { return options_.tone; }
  DitherKind Kind() const { return options_.dither; }             // Ordered4 at start
  int DitherStrength() const { return options_.ditherStrength; }  // 0..100 (%)
  // Actual size, Fit or Fill; the decoded picture is kept, so a change needs no decode
  // (but back to Actual size after a picture decoded smaller for Fit or Fill).
  void ChooseFrame(FrameMode mode);
  // Out-of-range values are clamped.
  void SetTone(const ToneSettings& tone);
  // Any of the five; the radio buttons are None and Ordered4 (which the window shows for any
  // kind but None).
  void ChooseDitherKind(DitherKind kind);
  void SetDitherStrength(int percent);
  // Before any picture is opened: the picture options a front end kept from its last run,
  // out-of-range values clamped; nothing is drawn until the first picture.
  void StartWith(FrameMode frame, const ToneSettings& tone, DitherKind kind, int strength);

  // Project files, screen files and exports (ProjectCommands.cpp). A returned text is a
  // warning to show: the command did its work, but not all of it.
  // The whole work into one file.
  void SaveProject(const std::string& path);
  // Replaces the whole work with the project's; a file that cannot be read changes nothing.
  // A picture that cannot be opened is left out (and kept for the next save): the warning.
  std::string OpenProject(const std::string& path);
  // A 1000-byte screen file into the current screen, shown with the codebook as it is;
  // cells that name empty slots give the warning.
  std::string LoadScreen(const std::string& path);
  // The character set and every screen holding work; the files written, in order. A GIF
  // shows the screens holding work as frames FrameDelay() apart.
  std::vector<std::string> Export(ExportFormat format, const std::string& path);
  int FrameDelay() const { return frameDelay_; }  // ms, 10..kMaxFrameDelayMs
  // Out-of-range values are refused.
  void SetFrameDelay(int ms);
  // Screen 0..63 was processed or opened from a file.
  bool HoldsWork(int screen) const { return records_.holdsWork[screen]; }
  // The codebook or a screen changed since it was last in a project file or the raw files.
  bool HasUnsavedWork() const { return saved_.Differs(*ws_); }

  // Undo and Redo. Every command that changes the work (the codebook and its cursor, a
  // screen, the locks, the screens holding work, the training records) is one step: New,
  // Append, Clear, Add cell, Place slot, Process, Optimise, Open Codebook, Open Screen Data,
  // Lock and Unlock, and the slot and character commands. Opening a picture, the options,
  // scrolling, choosing a screen or a slot and saving are not steps; opening a project starts
  // a new history. The work goes back (or forward) and the codebook view and the current
  // screen's result are drawn from it (blank, as at start, where no screen holds work); undoing back to
  // what was saved leaves nothing unsaved. Undo and Redo raise Failure("nothing to undo") /
  // ("nothing to redo") when there is no step; a stroke under way ends first.
  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // The step's name as the Edit menu shows it after "Undo " / "Redo " ("New codebook");
  // empty when there is none.
  std::string UndoName() const { return history_.UndoName(); }
  std::string RedoName() const { return history_.RedoName(); }
  void Undo();
  void Redo();
  const WorkHistory& History() const { return history_; }

 private:
  // A codebook Optimise fitted, into the workspace: the cursor after its last filled slot, the view drawn.
  void TakeFittedCodebook(const std::uint8_t* codebook);
  OptimiseSummary OptimiseSeen(int slots, const std::function<bool()>& keepGoing,
                               const std::vector<ScreenCells>& screens, const std::vector<int>& numbers);
  // EngineHost: the engine reads the options from here.
  std::string DiffThresholdText() override { return options_.threshold; }
  int ScreenNumber() override { return screen_; }
  void SetProgress(int position) override { front_.ShowProgress(position); }

  // In Refuse, a command not ready raises the refusal; in Quiet it does nothing, and a
  // command the user runs (named) says why in the status line: "Process: no picture is open".
  bool Ready(bool ready, const char* refusal, const char* command = nullptr) const;
  // Every change to the work goes through history_.Change(name, change) (WorkHistory.h): a
  // command calls it with its step's name and a function that changes the work and draws
  // what the command draws; the history keeps the step for Undo and Redo, puts everything
  // back when the function throws, and joins the changes of a stroke into one step.
  // ChangeWork is the same for the slot and character commands, then the codebook view and
  // the screen shown drawn again from the work.
  void ChangeWork(const char* step, const std::function<void()>& change);
  // The codebook view (cursor boxed) and the current screen's result from the work.
  void ShowWork();
  // Raises "slot N is out of range 0..255" for any slot number outside 0..255.
  static void CheckSlot(int slot);
  // After Undo or Redo: ShowWork, and the result blank (never drawn) when no screen holds work.
  void ShowRestoredWork();
  void ShowSource();
  // Takes a decoded picture (reducedBy as its decode tells) as the one shown, as Open Image
  // does; gifFrame: which frame of its file it is.
  void ShowOpened(Picture& decoded, int reducedBy, const std::string& path, int gifFrame);
  // The source of what the current screen is processed from now.
  ScreenSource CurrentSource() const;
  void CaptureToned();
  void Requantize();
  // The decoded picture framed for the current frame (nothing in Actual size).
  Picture Framed(const Picture& decoded) const;
  // Takes the decoded picture and its framed copy as the shown one, with the scroll
  // positions and ranges for it; cannot fail.
  void TakePicture(Picture& decoded, Picture& framed);
  void MeasureRange();
  void UpdateToneTable();
  // The options of a screen's source or a project, as they were, nothing drawn.
  void TakeOptions(const PictureOptions& options);
  // The preview cells the current screen was just processed from, as its training record.
  void RecordTraining();
  // The result view from the current screen, with or without a picture.
  void ShowScreenResult();
  void TakeProject(const Project& project, std::optional<Picture> decoded, Picture& framed,
                   const std::string& picturePath);

  FrontEnd& front_;
  Guards guards_;
  std::unique_ptr<Workspace> ws_;
  PictureOptions options_;  // Ordered dither, additive on, threshold "8"
  int screen_ = 0;
  ScrollState scroll_;

  // While Fit or Fill shows a framed copy, the picture as decoded (to 1 / decodedScale_ of
  // its size); in Actual size the SourcePicture is it and this stays empty.
  Picture decoded_;
  int decodedScale_ = 1;
  std::string path_;  // of the picture shown, to decode it again at full size
  int gifFrame_ = 0;  // which frame of path_ is shown
  LumaRange range_;  // of the picture shown, once measured for auto levels
  bool rangeMeasured_ = false;
  ToneTable toneTable_{};
  bool toneChanges_ = false;                      // the table is not the identity
  std::optional<ProjectPicture> pictureMissing_;  // an opened project's picture that could not be opened
  WorkRecords records_;
  WorkHistory history_;
  SavedWork saved_;
  int frameDelay_ = kDefaultFrameDelayMs;
};
