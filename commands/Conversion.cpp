/*
 * Holds one conversion together: a work part, a picture part, an optimiser and a file part, built
 * in that order because each is given what was built before it. Most members only pass their call
 * on, so state lives in the parts and is read afresh at every query. A picture goes from the
 * picture part through Process into the work, and Optimise then fits the codebook to the screens
 * recorded there. BestPicture is the one command with a sequence of its own, joining Process and
 * Optimise into a single step of the history.
 */
#include "Conversion.h"

#include <new>

#include "Codebook.h"
#include "Exports.h"
#include "Failure.h"
#include "PictureState.h"
#include "ProjectCommands.h"

// The work first: the picture draws into its workspace; the host the parts are given is this
// conversion, which answers the engine from them.
Conversion::Conversion(FrontEnd& front, Guards guards)
    : front_(front),
      guard_(front, guards),
      work_(std::make_unique<WorkState>(guard_, Host())),
      picture_(std::make_unique<PictureState>(work_->Space(), front, Host())),
      optimiser_(std::make_unique<OptimiserCommands>(*work_, front, Host(), guard_)),
      files_(std::make_unique<FileCommands>(*work_, *picture_, *optimiser_, front, guard_)) {}

// Defined here, not in the header, because the header only declares FileCommands and PictureState,
// and unique_ptr needs the whole type to delete one. Members go in reverse order, so the work,
// which the other parts were built on, is destroyed last.
Conversion::~Conversion() = default;

// The engine asks for this while it works, and gets the text as typed, not a parsed number. The
// work part is given the host before picture_ exists, so its constructor must not ask for the
// threshold.
std::string Conversion::DiffThresholdText() { return picture_->Options().threshold; }
int Conversion::ScreenNumber() { return work_->Screen(); }

// The same workspace that the picture part draws into and the optimiser changes, so a reference
// kept by the caller shows the effect of later commands.
const Workspace& Conversion::Work() const { return work_->Space(); }
bool Conversion::HasPicture() const { return picture_->HasPicture(); }
std::string Conversion::PicturePath() const { return picture_->PicturePath(); }
bool Conversion::HasResult() const { return work_->HasResult(); }

// The picture and its options.
bool Conversion::Additive() const { return picture_->Options().additive; }
bool Conversion::Grid() const { return picture_->Options().grid; }
const std::string& Conversion::ThresholdText() const { return picture_->Options().threshold; }
const ScrollState& Conversion::Scroll() const { return picture_->Scroll(); }
FrameMode Conversion::Frame() const { return picture_->Options().frame; }
const ToneSettings& Conversion::Tone() const { return picture_->Options().tone; }
DitherKind Conversion::Kind() const { return picture_->Options().dither; }
int Conversion::DitherStrength() const { return picture_->Options().ditherStrength; }
Matching Conversion::Match() const { return picture_->Options().match; }
void Conversion::OpenImage(const std::string& path) { picture_->OpenImage(path); }
void Conversion::ScrollTo(int h, int v) { picture_->ScrollTo(h, v); }
void Conversion::ChooseAdditive(bool on) { picture_->ChooseAdditive(on); }
void Conversion::ChooseGrid(bool on) { picture_->ChooseGrid(on); }
void Conversion::SetThresholdText(const std::string& text) { picture_->SetThresholdText(text); }
// Tells only whether the text parses; the text stays as typed and the parsed number is dropped
// here.
bool Conversion::ThresholdIsNumber() const { return ReadDiffThreshold(ThresholdText()).has_value(); }
void Conversion::ChooseMatch(Matching match) { picture_->ChooseMatch(match); }
void Conversion::ChooseFrame(FrameMode mode) { picture_->ChooseFrame(mode); }
void Conversion::SetTone(const ToneSettings& tone) { picture_->SetTone(tone); }
void Conversion::ChooseDitherKind(DitherKind kind) { picture_->ChooseDitherKind(kind); }
void Conversion::SetDitherStrength(int percent) { picture_->SetDitherStrength(percent); }
void Conversion::StartWith(FrameMode frame, const ToneSettings& tone, DitherKind kind, int strength) {
  picture_->StartWith(frame, tone, kind, strength);
}

// The work.
int Conversion::Screen() const { return work_->Screen(); }
const ScreenOrigin* Conversion::Origin(int screen) const { return work_->Origin(screen); }
std::string Conversion::SourceName(int screen) const { return work_->SourceName(screen); }
bool Conversion::HasTrainingRecord(int screen) const { return work_->HasTrainingRecord(screen); }
const ScreenCells& Conversion::TrainingRecord(int screen) const { return work_->TrainingRecord(screen); }
int Conversion::TrainingRecords() const { return work_->TrainingRecords(); }
const std::array<bool, kSlots>& Conversion::LockedSlots() const { return work_->Records().locked; }
bool Conversion::HoldsWork(int screen) const { return work_->HoldsWork(screen); }
bool Conversion::HasUnsavedWork() const { return work_->HasUnsavedWork(); }
void Conversion::NewCodebook() { work_->NewCodebook(); }
void Conversion::AppendToCodebook() { work_->AppendToCodebook(); }
void Conversion::ClearCodebook() { work_->ClearCodebook(); }
void Conversion::AddCell(int x, int y) { work_->AddCell(x, y); }
void Conversion::PickSlot(int x, int y) { work_->PickSlot(x, y); }
void Conversion::SelectSlot(int slot) { work_->SelectSlot(slot); }
void Conversion::ChooseScreen(int screen) { work_->ChooseScreen(screen); }
void Conversion::PlaceSlot(int x, int y) { work_->PlaceSlot(x, y); }
void Conversion::Hover(int x, int y) { work_->Hover(x, y); }
ScreenStatistics Conversion::Statistics() const { return work_->Statistics(); }
void Conversion::LockSlots(int first, int last, bool locked) { work_->LockSlots(first, last, locked); }
void Conversion::SwapSlots(int a, int b) { work_->SwapSlots(a, b); }
void Conversion::MoveSlot(int from, int to) { work_->MoveSlot(from, to); }
void Conversion::MergeSlots(int into, int from) { work_->MergeSlots(into, from); }
int Conversion::CompactSlots() { return work_->CompactSlots(); }
void Conversion::SortSlotsByUse() { work_->SortSlotsByUse(); }
void Conversion::SetCharacter(int slot, const Cell& cell) { work_->SetCharacter(slot, cell); }
Cell Conversion::Character(int slot) const { return work_->Character(slot); }
void Conversion::BeginStroke() { work_->BeginStroke(); }
void Conversion::EndStroke() { work_->EndStroke(); }
void Conversion::PickCellSlot(int x, int y) { work_->PickCellSlot(x, y); }
std::string Conversion::CellReport(int x, int y) const { return work_->CellReport(x, y); }
int Conversion::FindSlotCells() { return work_->FindSlotCells(); }
bool Conversion::CanUndo() const { return work_->History().CanUndo(); }
bool Conversion::CanRedo() const { return work_->History().CanRedo(); }
std::string Conversion::UndoName() const { return work_->History().UndoName(); }
std::string Conversion::RedoName() const { return work_->History().RedoName(); }
// The queries above read the history directly, but a step back or forward goes through the work,
// because the views must be drawn again from what comes back.
void Conversion::Undo() { work_->Undo(); }
void Conversion::Redo() { work_->Redo(); }
const WorkHistory& Conversion::History() const { return work_->History(); }

void Conversion::Process() {
  // With no picture open, Quiet puts "Process: no picture is open" in the status line and the work
  // is left alone, while Refuse raises Failure. The source is fetched only after this check.
  if (guard_.Ready(HasPicture(), "no picture is open", "Process")) work_->Process(picture_->CurrentSource());
}

// The optimiser.
OptimiseSummary Conversion::Optimise(int slots, const std::function<bool()>& keepGoing) {
  // The matching is read at the moment of the call, so BestPicture has to choose Seen before it
  // comes here.
  return optimiser_->Optimise(slots, Match(), keepGoing);
}
// With no screen recorded, this raises Failure under Refuse but returns an empty report under
// Quiet.
QualityReport Conversion::Report() const { return optimiser_->Report(); }
void Conversion::SaveReport(const std::string& path) const { optimiser_->SaveReport(path); }
// Both error views raise Failure in either guard mode when the current screen lacks what they
// need, as there is no picture to give back instead.
Picture Conversion::ErrorView() const { return optimiser_->ErrorView(); }
Picture Conversion::SeenErrorView() const { return optimiser_->SeenErrorView(); }
// Takes any number, which is clamped into 0..63; test known before using the figures.
SeenFigures Conversion::SeenOf(int screen) const { return optimiser_->SeenOf(screen); }

// Process and Optimise each change the history themselves; the group around them makes one Undo
// take back both. Without a picture under Quiet, the empty summary is returned before the matching
// is touched.
OptimiseSummary Conversion::BestPicture(const std::function<bool()>& keepGoing) {
  if (!guard_.Ready(HasPicture(), "no picture is open", "Best Picture")) return {};
  // Chosen before Process and Optimise, since both go by it, and outside the group, since an
  // option is no part of an undo step.
  picture_->ChooseMatch(Matching::Seen);
  WorkGroup group(work_->History(), "Best Picture");
  try {
    Process();
    const OptimiseSummary summary = Optimise(kSlots, keepGoing);
    try {
      // Closing the group can itself run out of memory. The Failure made from that is thrown
      // inside the outer try, so the outer catch puts the work back and the message's promise
      // holds.
      group.End();
    } catch (const std::bad_alloc&) {
      throw Failure("Not enough memory to keep Best Picture for Undo; the codebook and the screens are as they were");
    }
    return summary;
  } catch (...) {
    // All or nothing, as its failures say: the screen processed is put back too.
    work_->PutBackGroup();
    // A bare throw passes on the same exception with its own type and text, so the caller sees why
    // Process, Optimise or the closing of the group failed.
    throw;
  }
}

// The files.
void Conversion::OpenCodebook(const std::string& path) { files_->OpenCodebook(path); }
void Conversion::SaveCodebook(const std::string& path) { files_->SaveCodebook(path); }
void Conversion::SaveScreen(const std::string& path) { files_->SaveScreen(path); }
std::string Conversion::SaveCodebookChosen(const std::function<std::optional<std::string>()>& choose) {
  return files_->SaveCodebookChosen(choose);
}
std::string Conversion::SaveScreenNamed(const std::string& chosen) { return files_->SaveScreenNamed(chosen); }
bool Conversion::ReadyToSaveScreen() const { return files_->ReadyToSaveScreen(); }
void Conversion::SaveProject(const std::string& path) { files_->SaveProject(path); }
std::string Conversion::OpenProject(const std::string& path) { return files_->OpenProject(path); }
std::string Conversion::LoadScreen(const std::string& path) { return files_->LoadScreen(path); }
std::vector<std::string> Conversion::Export(ExportFormat format, const std::string& path) {
  return files_->Export(format, path);
}
int Conversion::FrameDelay() const { return files_->FrameDelay(); }
void Conversion::SetFrameDelay(int ms) { files_->SetFrameDelay(ms); }
const Surface& Conversion::ViewOf(View view) const { return files_->ViewOf(view); }
void Conversion::SaveView(View view, const std::string& path) const { files_->SaveView(view, path); }
void Conversion::SaveCharacterSheet(const std::string& path) const { files_->SaveCharacterSheet(path); }
