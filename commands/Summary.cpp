#include "Summary.h"

std::string CodebookSummary(const Conversion& conversion) {
  std::string text =
      std::to_string(conversion.Work().CodebookCursor) + " of " + std::to_string(kSlots) + " slots filled";
  if (conversion.HasResult()) {
    const ScreenStatistics stats = conversion.Statistics();
    text += ", screen " + std::to_string(stats.screen) + " SAD " + std::to_string(stats.sad);
  }
  return text;
}
