#pragma once
// The status line after a command that fills the codebook or maps the screen, and the mean
// SAD as the status, --stats, the report and the quality window show it.
#include <cstdint>
#include <string>

#include "Conversion.h"

// "70 of 256 slots filled" (the non-empty slots, and a black first cell New stored), then
// ", screen 0 SAD 1077" once the screen has been processed; matching as seen, ", screen 0 seen
// error 2.31" where its seen error is known.
std::string CodebookSummary(const Conversion& conversion);
// A seen error with two decimals ("2.31").
std::string SeenErrorText(double error);
// After an Optimise by SAD that left screens worse than they were, "Optimised: 2 of 8 screens
// ended worse, by 0.4% of the SAD gained" (what they lost against what the others gained);
// empty when none did, or when it fitted as seen, where the SAD is not what it minimises.
std::string OptimiseNote(const OptimiseSummary& summary);

// A SAD total over cells as a mean in thousandths, rounded half up (0 over no cells), and
// as text with three decimals ("1.388").
std::uint64_t MeanSadThousandths(std::uint64_t sad, std::uint64_t cells);
std::string MeanSadText(std::uint64_t sad, std::uint64_t cells);
