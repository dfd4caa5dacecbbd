/*
 * Scores a mapped screen cell by cell against the slots it names and turns the errors into
 * pictures. GatherSlots first lays the codebook out so that a slot number indexes its cell
 * directly, which is the form the kernels compare. MapCells yields the slot numbers that
 * MeasureScreen and DrawErrorView take as mapped; neither searches again, so they report the error
 * of that mapping even where another slot would lie nearer. The two views share the heat scale,
 * tint and legend, but one is fed a whole cell's SAD and the other a single pixel's lightness
 * difference.
 */
#include "Quality.h"

#include <algorithm>
#include <cstring>

#include "DigitFont.h"
#include "Kernels.h"
#include "SlotSearch.h"

namespace {

// The sad values have to rise from one stop to the next: HeatColour takes the first stop not below
// its input and divides by the unsigned gap to the stop before.
struct Stop {
  unsigned sad;
  int r, g, b;
};
// The heat scale: between stops the colour runs straight from one to the next.
constexpr Stop kHeat[] = {
    {1, 0x20, 0x40, 0xFF},  {8, 0x20, 0xC0, 0x40},  {16, 0xFF, 0xE0, 0x20},
    {24, 0xFF, 0x80, 0x00}, {32, 0xFF, 0x20, 0x20},
};

// heat: on the SAD scale of the stops; a fraction lies between whole SADs, truncated alike.
Colour HeatColour(double sad) {
  // Values at or below the first stop get its flat colour, which also means k - 1 in the loop has
  // a lower stop to start from.
  if (sad <= kHeat[0].sad) return static_cast<Colour>(kHeat[0].r << 16 | kHeat[0].g << 8 | kHeat[0].b);
  for (std::size_t k = 1; k < std::size(kHeat); ++k) {
    if (sad > kHeat[k].sad) continue;
    const Stop& a = kHeat[k - 1];
    const Stop& b = kHeat[k];
    const double span = b.sad - a.sad, at = sad - a.sad;
    // SAD 12 falls between the stops at 8 and 16, so red is 0x20 + (0xFF - 0x20) * 4 / 8 = 32 +
    // 111 = 143; the cast drops the half.
    const auto mix = [&](int x, int y) { return x + static_cast<int>((y - x) * at / span); };
    return static_cast<Colour>(mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b));
  }
  const Stop& last = kHeat[std::size(kHeat) - 1];
  return static_cast<Colour>(last.r << 16 | last.g << 8 | last.b);
}

// Half the grey, half the heat.
std::uint32_t Tint(Colour grey, Colour heat) {
  // The mask clears the bit that each shift pushes into the component below. Two halves of at most
  // 0x7F sum to at most 0xFE, so no component carries into its neighbour.
  const Colour half = ((grey >> 1) & 0x7F7F7F) + ((heat >> 1) & 0x7F7F7F);
  return 0xFF000000u | half;
}

// heat picks the swatch colour and label is only drawn, so a view in another unit converts its
// heats itself: the seen view labels heat 4 as "2".
struct LegendKey {
  double heat;  // on the SAD scale; 0 shows the plain grey
  const char* label;
};

// A swatch for each key named under it, below the 320 x 200 result.
void DrawLegend(Picture& picture, const LegendKey* keys, std::size_t count) {
  // The division truncates: seven keys get 320 / 7 = 45 pixels each and the last 5 columns stay
  // background. count must not be 0.
  const int width = kViewWidth / static_cast<int>(count);
  for (std::size_t k = 0; k < count; ++k) {
    const int x0 = static_cast<int>(k) * width;
    const std::uint32_t colour =
        keys[k].heat > 0 ? Tint(kLevelPalette[2], HeatColour(keys[k].heat)) : 0xFF000000u | kLevelPalette[2];
    for (int y = kViewHeight + 3; y < kViewHeight + 13; ++y)
      for (int x = x0 + 2; x < x0 + width - 2; ++x) picture.Row(y)[x] = colour;
    DrawGlyphs(picture, x0 + 2, kViewHeight + 16, keys[k].label, 0xFFFFFF);
  }
}

}  // namespace

void MapCells(const std::uint8_t* codebook, const ScreenCells& cells, std::uint8_t* mapped) {
  GatheredSlots slots;
  GatherSlots(codebook, slots);
  const KernelSet& kernels = ActiveKernels();
  for (int i = 0; i < kCellsPerScreen; ++i)
    mapped[i] = static_cast<std::uint8_t>(kernels.findNearestCell(cells.cells[i], slots.cells[0], kSlots).index);
}

ScreenQuality MeasureScreen(const std::uint8_t* codebook, const ScreenCells& cells, const std::uint8_t* mapped,
                            int worst) {
  GatheredSlots slots;
  GatherSlots(codebook, slots);
  const KernelSet& kernels = ActiveKernels();
  ScreenQuality quality;
  bool used[kSlots] = {};
  std::vector<CellError> errors;
  for (int i = 0; i < kCellsPerScreen; ++i) {
    std::uint32_t sad = 0;
    // A count of 1 gives the SAD against the named slot alone.
    kernels.measureCells(cells.cells[i], slots.cells[mapped[i]], 1, &sad);
    used[mapped[i]] = true;
    quality.sad += sad;
    quality.exactCells += sad == 0;
    // With worst at 0 or below no list is built, and the figures come out the same.
    if (sad > 0 && worst > 0) errors.push_back({i % kColumns, i / kColumns, sad});
  }
  quality.slotsUsed = static_cast<int>(std::count(used, used + kSlots, true));
  // The sort must be stable: cells were pushed in reading order, and that is what orders equal
  // SADs.
  std::stable_sort(errors.begin(), errors.end(), [](const CellError& a, const CellError& b) { return a.sad > b.sad; });
  // A negative worst is raised to 0 before the cast, which would otherwise make it huge; the min
  // keeps resize from adding blank entries.
  errors.resize(std::min<std::size_t>(errors.size(), static_cast<std::size_t>(std::max(worst, 0))));
  quality.worstCells = std::move(errors);
  return quality;
}

Picture DrawErrorView(const std::uint8_t* codebook, const ScreenCells& cells, const std::uint8_t* mapped) {
  Picture picture = FilledPicture(kViewWidth, kViewHeight + kErrorLegendHeight, 0x000000);
  GatheredSlots slots;
  GatherSlots(codebook, slots);
  const KernelSet& kernels = ActiveKernels();
  for (int i = 0; i < kCellsPerScreen; ++i) {
    const std::uint8_t* slot = slots.cells[mapped[i]];
    std::uint32_t sad = 0;
    kernels.measureCells(cells.cells[i], slot, 1, &sad);
    const Colour heat = HeatColour(sad);
    for (int r = 0; r < kCellHeight; ++r)
      for (int k = 0; k < kCellWidth; ++k) {
        const Colour grey = kLevelPalette[slot[kCellWidth * r + k] & 3];
        const std::uint32_t pixel = sad ? Tint(grey, heat) : 0xFF000000u | grey;
        // Cell 41 is column 1 of row 1, so its first level lands at view pixel (8, 8); each level
        // covers two view pixels across.
        std::uint32_t* line = picture.Row(kCellHeight * (i / kColumns) + r) + kCellViewWidth * (i % kColumns);
        line[2 * k] = line[2 * k + 1] = pixel;
      }
  }
  constexpr LegendKey kKeys[] = {{0, "0"}, {2, "2"}, {4, "4"}, {8, "8"}, {16, "16"}, {24, "24"}, {32, "32+"}};
  DrawLegend(picture, kKeys, std::size(kKeys));
  return picture;
}

Picture DrawSeenErrorView(const ScreenLevels& result, const ScreenGreys& target) {
  Picture picture = FilledPicture(kViewWidth, kViewHeight + kErrorLegendHeight, 0x000000);
  const std::vector<double> differences = SeenDifferences(result, target, kSeenSigma);
  for (int y = 0; y < kViewHeight; ++y) {
    std::uint32_t* line = picture.Row(y);
    for (int x = 0; x < kViewWidth; ++x) {
      const Colour grey = kLevelPalette[result.level[y][x / 2] & 3];
      // Doubling puts a difference of 0.5 on the first heat stop and 16 on the last, 32. Anything
      // below 0.5 keeps the plain grey.
      const double heat = 2 * differences[static_cast<std::size_t>(y) * kViewWidth + x];
      line[x] = heat >= 1 ? Tint(grey, HeatColour(heat)) : 0xFF000000u | grey;
    }
  }
  // Keyed by |delta L*|, at twice that on the heat scale.
  constexpr LegendKey kKeys[] = {{0, "0"}, {2, "1"}, {4, "2"}, {8, "4"}, {16, "8"}, {24, "12"}, {32, "16+"}};
  DrawLegend(picture, kKeys, std::size(kKeys));
  return picture;
}
