#include "Summary.h"

#include <cmath>

#include "Cell.h"

namespace {

// The characters the codebook holds: every slot with a level other than 0, and slot 0 when it is
// black but the cursor has gone past it, because New stores the picture's first cell there even
// when that cell is black. The cursor alone would count the empty slots below a cell placed far
// up, and the slots an Optimise left black below a locked one.
int SlotsInUse(const Workspace& ws) {
  const bool blackFirst = SlotIsEmpty(ws.Codebook, 0);
  return FilledSlots(ws.Codebook) + (blackFirst && ws.CodebookCursor > 0 ? 1 : 0);
}

}  // namespace

std::uint64_t MeanSadThousandths(std::uint64_t sad, std::uint64_t cells) {
  return cells ? (sad * 1000 + cells / 2) / cells : 0;
}

std::string MeanSadText(std::uint64_t sad, std::uint64_t cells) {
  const std::uint64_t thousandths = MeanSadThousandths(sad, cells);
  return std::to_string(thousandths / 1000) + "." + std::to_string(1000 + thousandths % 1000).substr(1);
}

std::string SeenErrorText(double error) {
  const long long hundredths = std::llround(error * 100);
  return std::to_string(hundredths / 100) + "." + std::to_string(100 + hundredths % 100).substr(1);
}

std::string OptimiseNote(const OptimiseSummary& summary) {
  if (summary.seen || summary.screensWorse == 0) return {};
  std::string text = "Optimised: " + std::to_string(summary.screensWorse) + " of " + std::to_string(summary.screens) +
                     (summary.screens == 1 ? " screen" : " screens") + " ended worse, by ";
  if (summary.sadGained == 0) return text + std::to_string(summary.sadLost) + " SAD, with nothing gained elsewhere";
  // Tenths of a percent, rounded half up.
  const std::uint64_t tenths = (summary.sadLost * 1000 + summary.sadGained / 2) / summary.sadGained;
  return text + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "% of the SAD gained";
}

std::string CodebookSummary(const Conversion& conversion) {
  std::string text = std::to_string(SlotsInUse(conversion.Work())) + " of " + std::to_string(kSlots) + " slots filled";
  if (conversion.HasResult()) {
    const SeenFigures seen = conversion.Match() == Matching::Seen ? conversion.SeenOf(conversion.Screen()) : SeenFigures{};
    if (seen.known) {
      text += ", screen " + std::to_string(conversion.Screen()) + " seen error " + SeenErrorText(seen.normal);
    } else {
      const ScreenStatistics stats = conversion.Statistics();
      text += ", screen " + std::to_string(stats.screen) + " SAD " + std::to_string(stats.sad);
    }
  }
  return text;
}
