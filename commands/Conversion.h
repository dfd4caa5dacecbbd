#pragma once
// One conversion: the workspace and every option between commands, with one member per
// user command, each forwarded to the part it belongs to (the picture and its options, the
// work, the optimiser, the files) or made of theirs. The window and vorn-batch both go
// through it; it reports what they show to their FrontEnd. Errors raise Failure (or another
// std::exception) and change nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cell.h"
#include "EngineHost.h"
#include "FrontEnd.h"
#include "Guards.h"
#include "Optimise.h"
#include "PictureOptions.h"
#include "Views.h"
#include "WorkState.h"

class FileCommands;
class PictureState;
enum class ExportFormat;

// paths with each folder among them replaced by its pictures (.jpg, .jpeg, .bmp, .png, .gif, in
// any case) in name order; raises Failure for a folder that holds none or cannot be read.
std::vector<std::string> PicturesToProcess(const std::vector<std::string>& paths);

class Conversion : private EngineHost {
 public:
  // Starts with an empty codebook drawn and slot 0 highlighted; Ordered dither, additive
  // on, threshold "8", screen 0, grid off, scroll at 0, 0.
  Conversion(FrontEnd& front, Guards guards);
  ~Conversion() override;
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The buffers and the views, for showing and saving them.
  const Workspace& Work() const;

  bool Additive() const;
  bool Grid() const;
  const std::string& ThresholdText() const;
  int Screen() const;  // 0..63
  const ScrollState& Scroll() const;
  bool HasPicture() const;
  // The file of the picture shown, as it was opened (a picture, a project's, a screen's
  // source); empty when none is.
  std::string PicturePath() const;
  bool HasResult() const;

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
  // Whether the Diff threshold text is a whole number as New and Append read it; any other
  // text counts as 0 there.
  bool ThresholdIsNumber() const;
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
  const ScreenOrigin* Origin(int screen) const;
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
  bool HasTrainingRecord(int screen) const;
  const ScreenCells& TrainingRecord(int screen) const;
  int TrainingRecords() const;  // how many screens have one, 0..64
  const std::array<bool, kSlots>& LockedSlots() const;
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
  void SaveReport(const std::string& path) const;
  // The error view of the current screen; needs its training record.
  Picture ErrorView() const;
  // The seen error view of the current screen; needs its training record and its picture's
  // greys (SeenOf(Screen()).known).
  Picture SeenErrorView() const;

  // How Process maps cells and Optimise fits the codebook (Sad at start): by the least
  // difference from the preview, or as seen (the picture's own greys). New, Append and the
  // dithers are the same in both: they give the codebook a start.
  Matching Match() const;
  void ChooseMatch(Matching match);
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
  FrameMode Frame() const;
  const ToneSettings& Tone() const;
  DitherKind Kind() const;     // Ordered4 at start
  int DitherStrength() const;  // 0..100 (%)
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
  int FrameDelay() const;  // ms, 10..kMaxFrameDelayMs
  // Out-of-range values are refused.
  void SetFrameDelay(int ms);
  // Screen 0..63 was processed or opened from a file.
  bool HoldsWork(int screen) const;
  // The codebook or a screen changed since it was last in a project file or the raw files.
  bool HasUnsavedWork() const;

  // Undo and Redo. Every command that changes the work (the codebook and its cursor, a
  // screen, the locks, the screens holding work, the training records) is one step: New,
  // Append, Clear, Add cell, Place slot, Process, Optimise, Open Codebook, Open Screen Data,
  // Lock and Unlock, and the slot and character commands. Opening a picture, the options,
  // scrolling, choosing a screen or a slot and saving are not steps; opening a project starts
  // a new history. The work goes back (or forward) and the codebook view and the current
  // screen's result are drawn from it (blank, as at start, where no screen holds work); undoing back to
  // what was saved leaves nothing unsaved. Undo and Redo raise Failure("nothing to undo") /
  // ("nothing to redo") when there is no step; a stroke under way ends first.
  bool CanUndo() const;
  bool CanRedo() const;
  // The step's name as the Edit menu shows it after "Undo " / "Redo " ("New codebook");
  // empty when there is none.
  std::string UndoName() const;
  std::string RedoName() const;
  void Undo();
  void Redo();
  const WorkHistory& History() const;

 private:
  // EngineHost: the engine reads the options from here.
  std::string DiffThresholdText() override;
  int ScreenNumber() override;
  void SetProgress(int position) override { front_.ShowProgress(position); }
  EngineHost& Host() { return *this; }

  FrontEnd& front_;
  Guard guard_;
  std::unique_ptr<WorkState> work_;
  std::unique_ptr<PictureState> picture_;
  std::unique_ptr<OptimiserCommands> optimiser_;
  std::unique_ptr<FileCommands> files_;
};
