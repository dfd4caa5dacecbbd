// The optimiser's commands: training records, locked slots, Optimise, the quality report and
// the error view.
#include "Optimise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "Codebook.h"
#include "Failure.h"
#include "Json.h"
#include "PngWriter.h"
#include "SafeSave.h"
#include "ScreenMapping.h"
#include "SeenOptimiser.h"
#include "Summary.h"
#include "ThreadPool.h"
#include "WorkState.h"

namespace {

// Fixed takes a whole number and how many of its digits are decimals: a SAD of 2500 over 1000
// cells is 2500 thousandths, standing for 2.5.
JsonValue MeanSad(std::uint64_t sad, std::uint64_t cells) {
  return JsonValue::Fixed(static_cast<std::int64_t>(MeanSadThousandths(sad, cells)), 3);
}

// Want of memory ends an Optimise before anything the user has is touched.
Failure WithoutMemory(const std::string& what) {
  return Failure("Not enough memory to optimise " + what + "; the codebook and the screens are as they were");
}

JsonValue Count(std::uint64_t n) { return JsonValue::Integer(static_cast<std::int64_t>(n)); }

// A seen error to two decimals, as the status line gives it; null where it is not known.
JsonValue SeenValue(bool known, double error) {
  // Rounded to whole hundredths first: 3.14159 becomes 314 and is written 3.14. Null keeps "not
  // known" apart from a true error of 0.
  return known ? JsonValue::Fixed(std::llround(error * 100), 2) : JsonValue{};
}

// kSadNotKnown is a marker, not a sum, so it must not reach the file as a number; a real 0 is
// written as 0.
JsonValue SadBefore(std::int64_t sad) { return sad == kSadNotKnown ? JsonValue{} : JsonValue::Integer(sad); }

// What both fits are told: the budget, the locked slots, the threads, and progress that can cancel.
template <typename Options>
Options FitOptions(int slots, const std::array<bool, kSlots>& locked, FrontEnd& front,
                   const std::function<bool()>& keepGoing) {
  Options options;
  options.slotBudget = slots;
  std::copy(locked.begin(), locked.end(), options.locked);
  options.threads = WorkerThreads();
  // Progress is shown before the caller is asked, and a false answer cancels the fit. An empty
  // keepGoing counts as yes, since calling an empty std::function would throw. The front end is
  // held by reference and must outlive the options.
  options.progress = [&front, keepGoing](int percent) {
    front.ShowProgress(percent);
    return !keepGoing || keepGoing();
  };
  return options;
}

// Each screen's SAD as the work holds it, before Optimise maps it again.
std::vector<std::uint64_t> SadsOf(const Workspace& ws, const std::vector<ScreenCells>& screens,
                                  const std::vector<int>& numbers) {
  // screens and numbers run side by side: numbers[k] says which screen of the bank screens[k]
  // belongs to. With screens 0, 5 and 9 recorded, k = 1 measures the cells at 5 strides into the
  // bank.
  std::vector<std::uint64_t> sads;
  for (std::size_t k = 0; k < screens.size(); ++k)
    sads.push_back(MeasureScreen(ws.Codebook, screens[k], ws.ScreenBank + kScreenStride * numbers[k], 0).sad);
  return sads;
}

// Which screens the fit left worse than before, by how much, and what the others gained.
void CompareWithBefore(const Workspace& ws, const std::vector<ScreenCells>& screens, const std::vector<int>& numbers,
                       const std::vector<std::uint64_t>& before, OptimiseSummary& summary) {
  // Call this only once the screens are mapped again, with before taken ahead of that. SADs of 500
  // and 300 that become 520 and 250 give one screen worse, 20 lost and 50 gained. The sums are
  // unsigned, so each branch subtracts the smaller from the larger; an unchanged screen adds 0 to
  // the gain.
  const std::vector<std::uint64_t> after = SadsOf(ws, screens, numbers);
  for (std::size_t k = 0; k < after.size(); ++k)
    if (after[k] > before[k]) {
      ++summary.screensWorse;
      summary.sadLost += after[k] - before[k];
    } else {
      summary.sadGained += before[k] - after[k];
    }
}

}  // namespace

OptimiserCommands::OptimiserCommands(WorkState& work, FrontEnd& front, EngineHost& host, const Guard& guard)
    : work_(work),
      ws_(work.Space()),
      records_(work.Records()),
      history_(work.History()),
      front_(front),
      host_(host),
      guard_(guard) {}

// Puts codebook, cursor and codebook view in step with each other. It overwrites the user's
// codebook, so it is called inside a history change, and before any cells are mapped, because the
// mapping reads the new codebook.
void OptimiserCommands::TakeFittedCodebook(const std::uint8_t* codebook) {
  Workspace& ws = ws_;
  std::memcpy(ws.Codebook, codebook, kCodebookBytes);
  // The cursor after the last filled slot, where Append and a click go on.
  const int cursor = SlotAfterLastFilled(ws.Codebook);
  ws.CodebookCursor = cursor;
  DrawCodebook(ws);
  HighlightSlot(ws, cursor);
}

// Fits to copies of the training records and writes to the work only inside the history change
// near the end, so a refusal, a cancel or a lack of memory during the fit leaves codebook and
// screens alone. The checks on budget and locked slots come first and hold for both kinds of
// matching.
OptimiseSummary OptimiserCommands::Optimise(int slots, Matching match, const std::function<bool()>& keepGoing) {
  if (slots < 1 || slots > kSlots)
    throw Failure("a budget of " + std::to_string(slots) + " slots is out of range 1..256");
  OptimiseSummary summary;
  std::vector<ScreenCells> screens;
  std::vector<int> numbers;
  // Want of memory ends the command before anything the user has is touched.
  const auto withoutMemory = [&] {
    // The fit may have stopped with the bar part way, so it is set back here.
    front_.ShowProgress(0);
    // Counted from the records, not from screens, because the copying itself may have failed half
    // way and left that list short.
    const int count = static_cast<int>(
        std::count_if(records_.training.begin(), records_.training.end(), [](const auto& t) { return bool(t); }));
    return WithoutMemory(std::to_string(count) + (count == 1 ? " screen" : " screens"));
  };
  try {
    for (int s = 0; s < kScreens; ++s)
      if (records_.training[s]) {
        screens.push_back(*records_.training[s]);
        // Kept in step with screens, in rising order; OptimiseSeen relies on that order to pair
        // screens with their greys.
        numbers.push_back(s);
      }
  } catch (const std::bad_alloc&) {
    throw withoutMemory();
  }
  // No command name is given, so under Quiet this ends without a word and returns the empty
  // summary.
  if (!guard_.Ready(!screens.empty(), "no screen has been processed yet")) return summary;
  int lockedFilled = 0;
  // A locked slot that is empty takes nothing from the budget. Three locked slots of which two are
  // filled fit a budget of 2; with all three filled it raises "2 slots cannot hold the 3 locked
  // slots that are filled".
  for (int s = 0; s < kSlots; ++s) lockedFilled += records_.locked[s] && !SlotIsEmpty(ws_.Codebook, s);
  if (lockedFilled > slots)
    throw Failure(std::to_string(slots) + (slots == 1 ? " slot" : " slots") + " cannot hold the " +
                  std::to_string(lockedFilled) + " locked slots that are filled");

  if (match == Matching::Seen) return OptimiseSeen(slots, keepGoing, screens, numbers);

  const auto options = FitOptions<OptimiseOptions>(slots, records_.locked, front_, keepGoing);
  OptimiseResult result;
  try {
    result = OptimiseCodebook(ws_.Codebook, screens, options);
  } catch (const std::bad_alloc&) {
    throw withoutMemory();
  }
  front_.ShowProgress(0);
  // Leaves before the history change, so a cancelled fit makes no undo step.
  if (result.cancelled) {
    summary.cancelled = true;
    return summary;
  }

  Workspace& ws = ws_;
  // Has to be measured now: the change below overwrites both the old codebook and the old cells
  // this is reckoned from.
  const std::vector<std::uint64_t> before = SadsOf(ws, screens, numbers);
  // Codebook, cells and the remembered SADs change together as one step. The codebook goes in
  // first because MapCells picks slots from it.
  history_.Change("Optimise", [&] {
    TakeFittedCodebook(result.codebook);
    for (std::size_t k = 0; k < screens.size(); ++k) {
      MapCells(ws.Codebook, screens[k], ws.ScreenBank + kScreenStride * numbers[k]);
      // Remembered for Report, which later tells which screens are worse than they were before the
      // fit.
      records_.sadBeforeOptimise[numbers[k]] = static_cast<std::int64_t>(before[k]);
    }
  });
  CompareWithBefore(ws, screens, numbers, before, summary);
  if (records_.training[work_.Screen()]) RenderScreen(ws, host_);

  summary.keptOld = result.keptOld;
  summary.screens = static_cast<int>(screens.size());
  summary.slotsFilled = result.slotsFilled;
  summary.sad = result.sad;
  summary.oldSad = result.oldSad;
  return summary;
}

// Only screens whose origin keeps the picture's greys take part in the fit, but every recorded
// screen is mapped again, since the new codebook replaces the slots that all of them name.
OptimiseSummary OptimiserCommands::OptimiseSeen(int slots, const std::function<bool()>& keepGoing,
                                                const std::vector<ScreenCells>& screens,
                                                const std::vector<int>& numbers) {
  OptimiseSummary summary;
  std::vector<ScreenGreys> greys;
  std::vector<int> seenNumbers;
  try {
    for (const int s : numbers)
      if (records_.origins[s] && records_.origins[s]->greys) {
        greys.push_back(*records_.origins[s]->greys);
        // A subset of numbers in the same order, with greys beside it: if screens 0, 2 and 5 are
        // recorded and 2 has no greys, this holds 0 and 5.
        seenNumbers.push_back(s);
      }
  } catch (const std::bad_alloc&) {
    front_.ShowProgress(0);
    throw WithoutMemory("as seen");
  }
  // Reached with screens recorded but none with greys, so the command is named and Quiet, too,
  // tells the user what to do.
  if (!guard_.Ready(!greys.empty(),
                    "no processed screen keeps its picture's own greys: process one again to fit as seen", "Optimise"))
    return summary;

  const auto options = FitOptions<SeenOptimiseOptions>(slots, records_.locked, front_, keepGoing);
  SeenOptimiseResult result;
  try {
    result = OptimiseCodebookSeen(ws_.Codebook, greys, options);
  } catch (const std::bad_alloc&) {
    front_.ShowProgress(0);
    throw WithoutMemory("as seen");
  }
  front_.ShowProgress(0);
  if (result.cancelled) {
    summary.cancelled = true;
    return summary;
  }

  Workspace& ws = ws_;
  // Taken for all recorded screens and in SAD, even though the fit goes by the seen error, so the
  // summary's worse, lost and gained figures are in SAD here too.
  const std::vector<std::uint64_t> before = SadsOf(ws, screens, numbers);
  SeenFigures now;
  try {
    // The seen matching and the measure after it need memory too: either fails, the change is undone.
    history_.Change("Optimise", [&] {
      TakeFittedCodebook(result.codebook);
      // Screens with their greys are matched as seen; any other (from an older project) by SAD.
      std::size_t g = 0;
      for (std::size_t k = 0; k < screens.size(); ++k) {
        std::uint8_t* cells = ws.ScreenBank + kScreenStride * numbers[k];
        // Each screen is first mapped by SAD; where greys are kept, the same cells are then handed
        // to the seen matching, and elsewhere this mapping stands.
        MapCells(ws.Codebook, screens[k], cells);
        // g moves on only when a screen's greys are used, which works because both lists rise.
        // With numbers 0, 2, 5 and seenNumbers 0, 5, screen 0 takes greys[0], screen 2 is passed
        // over while 5 waits, and screen 5 takes greys[1]. The size test stops reading past the
        // end after the last one.
        if (g < seenNumbers.size() && seenNumbers[g] == numbers[k]) MatchScreenSeen(ws.Codebook, greys[g++], cells);
        records_.sadBeforeOptimise[numbers[k]] = static_cast<std::int64_t>(before[k]);
      }
      now = SeenOf(work_.Screen());
    });
  } catch (const std::bad_alloc&) {
    throw WithoutMemory("as seen");
  }
  CompareWithBefore(ws, screens, numbers, before, summary);
  if (records_.training[work_.Screen()]) RenderScreen(ws, host_);

  summary.keptOld = result.keptOld;
  // Counts every recorded screen mapped again, including those without greys that had no say in
  // the fit.
  summary.screens = static_cast<int>(screens.size());
  summary.slotsFilled = result.slotsFilled;
  summary.sad = TotalSad(ws.Codebook, screens);
  summary.seen = true;
  // The error of the current screen alone, not a mean over the fitted ones; 0 also stands for a
  // current screen whose error is not known.
  summary.seenError = now.known ? now.normal : 0;
  return summary;
}

// Composing and measuring a screen is work, so the last figures of each screen are remembered and
// given again while nothing they rest on has changed. Although const, the method writes to that
// memory. The figures come back with known false when greys or work are missing.
SeenFigures OptimiserCommands::SeenOf(int screen) const {
  SeenFigures figures;
  screen = ClampScreenNumber(screen);
  const ScreenOrigin* origin = records_.origins[screen].get();
  if (!origin || !origin->greys || !records_.holdsWork[screen]) return figures;
  const std::uint8_t* cells = ws_.ScreenBank + kScreenStride * screen;
  SeenMemo& memo = seenMemo_[static_cast<std::size_t>(screen)];
  // All three inputs must be the same, so one changed cell or codebook byte measures again. A memo
  // not yet filled has empty vectors, over which std::equal is true; only its missing greys keep
  // it from passing as a match here.
  if (memo.greys == origin->greys && std::equal(memo.cells.begin(), memo.cells.end(), cells) &&
      std::equal(memo.codebook.begin(), memo.codebook.end(), ws_.Codebook))
    return memo.figures;
  auto levels = std::make_unique<ScreenLevels>();
  ComposeScreenLevels(ws_.Codebook, cells, *levels);
  figures.known = true;
  figures.normal = SeenError(*levels, *origin->greys, kSeenSigma);
  figures.close = SeenError(*levels, *origin->greys, kSeenSigmaClose);
  // Stored last, after both errors are measured, so an exception on the way cannot leave figures
  // beside inputs they were not taken from.
  memo = {origin->greys, std::vector<std::uint8_t>(cells, cells + kCellsPerScreen),
          std::vector<std::uint8_t>(ws_.Codebook, ws_.Codebook + kCodebookBytes), figures};
  return figures;
}

// Measures every recorded screen against the codebook and cells as they are now. The lists
// screens, seen and sadBeforeOptimise each get one entry per recorded screen, so index k means the
// same screen in all three, which ReportJson depends on.
QualityReport OptimiserCommands::Report() const {
  QualityReport report;
  for (int s = 0; s < kScreens; ++s) {
    if (!records_.training[s]) continue;
    ScreenQuality quality = MeasureScreen(ws_.Codebook, *records_.training[s], ws_.ScreenBank + kScreenStride * s);
    quality.screen = s;
    const SeenFigures seen = SeenOf(s);
    report.seen.push_back(seen);
    const std::int64_t before = records_.sadBeforeOptimise[s];
    report.sadBeforeOptimise.push_back(before);
    // The count stays empty until some screen has a SAD from before an Optimise, so no value means
    // "nothing to compare" and 0 means "none worse". Earlier SADs of 400 and 500 against 420 and
    // 480 now give 1.
    if (before != kSadNotKnown)
      report.screensWorseAfterOptimise =
          report.screensWorseAfterOptimise.value_or(0) + (quality.sad > static_cast<std::uint64_t>(before));
    if (seen.known) {
      report.seenOverall.normal += seen.normal;
      report.seenOverall.close += seen.close;
      report.seenOverall.known = true;
    }
    report.sad += quality.sad;
    report.exactCells += quality.exactCells;
    // Moved from, so it comes after the last reading of quality.
    report.screens.push_back(std::move(quality));
  }
  // The answer is not used: Refuse raises Failure here, while Quiet goes on and returns a report
  // without screens.
  guard_.Ready(!report.screens.empty(), "no screen has been processed yet");
  const auto known = std::count_if(report.seen.begin(), report.seen.end(), [](const SeenFigures& f) { return f.known; });
  if (known > 0) {
    // Divided by the screens with a known error, not by all: errors of 1 and 2 among three
    // screens, the third unknown, give 1.5. The test above keeps a report without any from
    // dividing by zero.
    report.seenOverall.normal /= static_cast<double>(known);
    report.seenOverall.close /= static_cast<double>(known);
  }
  report.slotsFilled = FilledSlots(ws_.Codebook);
  return report;
}

std::string OptimiserCommands::ReportJson() const {
  const QualityReport report = Report();
  JsonValue screens = JsonValue::Array();
  for (std::size_t k = 0; k < report.screens.size(); ++k) {
    const ScreenQuality& q = report.screens[k];
    JsonValue worst = JsonValue::Array();
    for (const CellError& cell : q.worstCells)
      worst.items.push_back(JsonValue::Object()
                                .Add("column", Count(cell.column))
                                .Add("row", Count(cell.row))
                                .Add("sad", Count(cell.sad))
                                .OnOneLine());
    screens.items.push_back(JsonValue::Object()
                                .Add("screen", Count(q.screen))
                                .Add("slots_used", Count(q.slotsUsed))
                                .Add("sad", Count(q.sad))
                                .Add("mean_sad", MeanSad(q.sad, kCellsPerScreen))
                                .Add("exact_cells", Count(q.exactCells))
                                .Add("worst_cells", std::move(worst))
                                .Add("seen_error", SeenValue(report.seen[k].known, report.seen[k].normal))
                                .Add("seen_error_close", SeenValue(report.seen[k].known, report.seen[k].close))
                                .Add("sad_before_optimise", SadBefore(report.sadBeforeOptimise[k]))
                                .OnOneLine());
  }
  // Widened before multiplying. The overall mean is per cell over all screens of the report.
  const std::uint64_t cells = static_cast<std::uint64_t>(report.screens.size()) * kCellsPerScreen;
  JsonValue document = JsonValue::Object();
  document.Add("version", Count(1));
  document.Add("screens", std::move(screens));
  document.Add("overall", JsonValue::Object()
                              .Add("screens", Count(report.screens.size()))
                              .Add("slots_filled", Count(report.slotsFilled))
                              .Add("sad", Count(report.sad))
                              .Add("mean_sad", MeanSad(report.sad, cells))
                              .Add("exact_cells", Count(report.exactCells))
                              .Add("seen_error", SeenValue(report.seenOverall.known, report.seenOverall.normal))
                              .Add("seen_error_close", SeenValue(report.seenOverall.known, report.seenOverall.close))
                              .Add("screens_worse_after_optimise", report.screensWorseAfterOptimise
                                                                       ? Count(*report.screensWorseAfterOptimise)
                                                                       : JsonValue{})
                              .OnOneLine());
  return WriteJson(document);
}

void OptimiserCommands::SaveReport(const std::string& path) const {
  // The text is built inside the callback, so running out of memory there is handled like running
  // out while saving. It is complete before SaveFile is called.
  SavingWithMemory(path, [&] {
    const std::string json = ReportJson();
    SaveFile(path, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  });
}

Picture OptimiserCommands::ErrorView() const {
  const int screen = work_.Screen();
  // Raised in either guard mode; the view compares the current cells with the preview cells in
  // this record, so there is nothing to draw without it.
  if (!records_.training[screen]) throw Failure("screen " + std::to_string(screen) + " has not been processed");
  return DrawErrorView(ws_.Codebook, *records_.training[screen], ws_.ScreenBank + kScreenStride * screen);
}

Picture OptimiserCommands::SeenErrorView() const {
  const int screen = work_.Screen();
  const ScreenOrigin* origin = records_.origins[screen].get();
  // Tested ahead of the greys, so the message about missing greys is given only for a screen that
  // was processed and still holds work.
  if (!records_.training[screen] || !records_.holdsWork[screen])
    throw Failure("screen " + std::to_string(screen) + " has not been processed");
  if (!origin || !origin->greys)
    throw Failure(
        "screen " + std::to_string(screen) +
        "'s picture greys were not kept (it came from an older project): process it again to see its seen error");
  // Composed again because SeenOf remembers only its figures, not the levels they were measured
  // on.
  auto levels = std::make_unique<ScreenLevels>();
  ComposeScreenLevels(ws_.Codebook, ws_.ScreenBank + kScreenStride * screen, *levels);
  return DrawSeenErrorView(*levels, *origin->greys);
}
