#pragma once
// The work of a conversion and the commands that change it: the codebook and its cursor, the
// 64 screens and the screen shown, the locks, the screens holding work, the training records
// and origins, the history of steps and what is saved. Every change goes through
// History().Change (WorkHistory.h), which keeps the step for Undo and Redo. Each command is
// described where Conversion forwards to it.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Cell.h"
#include "FrontEnd.h"
#include "Guards.h"
#include "PictureOptions.h"
#include "SavedWork.h"
#include "WorkHistory.h"
#include "Workspace.h"

class EngineHost;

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

class WorkState {
 public:
  // An empty codebook drawn and slot 0 highlighted, screen 0; host gives the engine the
  // options and the progress.
  WorkState(const Guard& guard, EngineHost& host);
  ~WorkState();
  WorkState(const WorkState&) = delete;
  WorkState& operator=(const WorkState&) = delete;

  Workspace& Space() { return *ws_; }
  const Workspace& Space() const { return *ws_; }
  WorkRecords& Records() { return records_; }
  const WorkRecords& Records() const { return records_; }
  WorkHistory& History() { return history_; }
  const WorkHistory& History() const { return history_; }
  SavedWork& Saved() { return saved_; }

  int Screen() const { return screen_; }
  bool HasResult() const { return ws_->Processed; }
  const ScreenOrigin* Origin(int screen) const { return records_.origins[ClampScreenNumber(screen)].get(); }
  std::string SourceName(int screen) const;
  bool HasTrainingRecord(int screen) const { return records_.training[ClampScreenNumber(screen)] != nullptr; }
  const ScreenCells& TrainingRecord(int screen) const { return *records_.training[ClampScreenNumber(screen)]; }
  int TrainingRecords() const;
  bool HoldsWork(int screen) const { return records_.holdsWork[screen]; }
  bool HasUnsavedWork() const { return saved_.Differs(*ws_); }

  void NewCodebook();
  void AppendToCodebook();
  void ClearCodebook();
  void AddCell(int x, int y);
  void PickSlot(int x, int y);
  void SelectSlot(int slot);
  // Maps the preview into the current screen, which remembers source as its Origin; needs a picture.
  void Process(const ScreenSource& source);
  void ChooseScreen(int screen);
  void PlaceSlot(int x, int y);
  void Hover(int x, int y);
  ScreenStatistics Statistics() const;
  void LockSlots(int first, int last, bool locked);

  void SwapSlots(int a, int b);
  void MoveSlot(int from, int to);
  void MergeSlots(int into, int from);
  int CompactSlots();
  void SortSlotsByUse();
  void SetCharacter(int slot, const Cell& cell);
  Cell Character(int slot) const;
  void BeginStroke();
  void EndStroke();
  void PickCellSlot(int x, int y);
  std::string CellReport(int x, int y) const;
  int FindSlotCells();

  void Undo();
  void Redo();
  // Ends the history's group under way with all it did put back, and shows the work.
  void PutBackGroup();

  // The result view from the current screen, with or without a picture.
  void ShowScreenResult();
  // The screen number after the work was made fresh for an opened project.
  void TakeScreen(int screen) { screen_ = screen; }
  // Raises "slot N is out of range 0..255" for any slot number outside 0..255.
  static void CheckSlot(int slot);

 private:
  // A slot or character command through history_.Change, then the codebook view and the
  // screen shown drawn again from the work.
  void ChangeWork(const char* step, const std::function<void()>& change);
  // The codebook view (cursor boxed) and the current screen's result from the work.
  void ShowWork();
  // After Undo or Redo: ShowWork, and the result blank (never drawn) when no screen holds work.
  void ShowRestoredWork();
  // The preview cells the current screen was just processed from, as its training record.
  void RecordTraining();

  const Guard& guard_;
  EngineHost& host_;
  std::unique_ptr<Workspace> ws_;
  WorkRecords records_;
  WorkHistory history_;
  SavedWork saved_;
  int screen_ = 0;
};
