#include "Framing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Workspace.h"

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;

// x / y rounded half up, for positive values.
std::int64_t RoundedQuotient(std::int64_t x, std::int64_t y) { return (2 * x + y) / (2 * y); }

// Component values as the filter averages them, and the 255 boundaries between
// neighbouring encoded values (value k + 0.5 brought into the same space), so encoding
// rounds to the nearest stored value in either light.
struct LightTables {
  std::array<float, 256> decode;
  std::array<float, 255> boundary;
};

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

LightTables MakeLightTables(ScaleLight light) {
  LightTables t{};
  for (int k = 0; k < 256; ++k)
    t.decode[k] = static_cast<float>(light == ScaleLight::Linear ? SrgbToLinear(k / 255.0) : k);
  for (int k = 0; k < 255; ++k)
    t.boundary[k] = static_cast<float>(light == ScaleLight::Linear ? SrgbToLinear((k + 0.5) / 255.0) : k + 0.5);
  return t;
}

const LightTables& TablesFor(ScaleLight light) {
  static const LightTables linear = MakeLightTables(ScaleLight::Linear);
  static const LightTables srgb = MakeLightTables(ScaleLight::Srgb);
  return light == ScaleLight::Linear ? linear : srgb;
}

std::uint32_t Encode(const LightTables& t, float v) {
  return static_cast<std::uint32_t>(std::upper_bound(t.boundary.begin(), t.boundary.end(), v) - t.boundary.begin());
}

// Along one axis: for each output index, the source indices its footprint covers and
// their shares of it (summing to 1). Output index d is index first + d of the source
// scaled from sourceLength to scaledLength.
struct Footprints {
  std::vector<int> start;   // first source index, per output index
  std::vector<int> offset;  // into share, per output index, and one past the last
  std::vector<float> share;
};

Footprints MeasureFootprints(int sourceLength, std::int64_t scaledLength, std::int64_t first, int count) {
  Footprints f;
  const double ratio = static_cast<double>(sourceLength) / static_cast<double>(scaledLength);
  f.offset.push_back(0);
  for (int d = 0; d < count; ++d) {
    const double from = static_cast<double>(first + d) * ratio;
    const double to = std::min(static_cast<double>(first + d + 1) * ratio, static_cast<double>(sourceLength));
    int s = std::min(static_cast<int>(from), sourceLength - 1);
    f.start.push_back(s);
    const std::size_t begin = f.share.size();
    double total = 0;
    for (; s < sourceLength && s < to; ++s) {
      const double covered = std::min<double>(s + 1, to) - std::max<double>(s, from);
      if (covered <= 1e-9 && f.share.size() > begin) break;  // a boundary met to rounding only
      f.share.push_back(static_cast<float>(covered));
      total += covered;
    }
    for (std::size_t i = begin; i < f.share.size(); ++i) f.share[i] = static_cast<float>(f.share[i] / total);
    f.offset.push_back(static_cast<int>(f.share.size()));
  }
  return f;
}

// One source row averaged across: three decoded components per output column.
void AverageAcross(const std::uint32_t* row, const Footprints& across, const LightTables& t, float* out) {
  const int count = static_cast<int>(across.start.size());
  for (int d = 0; d < count; ++d) {
    float r = 0, g = 0, b = 0;
    const std::uint32_t* p = row + across.start[d];
    for (int i = across.offset[d]; i < across.offset[d + 1]; ++i, ++p) {
      const float w = across.share[i];
      r += w * t.decode[(*p >> 16) & 0xFF];
      g += w * t.decode[(*p >> 8) & 0xFF];
      b += w * t.decode[*p & 0xFF];
    }
    out[3 * d] = r;
    out[3 * d + 1] = g;
    out[3 * d + 2] = b;
  }
}

// Writes the window (left, top, width x height) of the picture scaled to
// scaledWidth x scaledHeight into target, with its top-left pixel at (x0, y0).
void ScaleInto(const Picture& picture, std::int64_t scaledWidth, std::int64_t scaledHeight, std::int64_t left,
               std::int64_t top, int width, int height, ScaleLight light, Picture& target, int x0, int y0) {
  const LightTables& t = TablesFor(light);
  const Footprints across = MeasureFootprints(picture.width, scaledWidth, left, width);
  const Footprints down = MeasureFootprints(picture.height, scaledHeight, top, height);
  const std::size_t rowFloats = 3 * static_cast<std::size_t>(width);
  // The last source row averaged across is kept: the next output row usually starts on it.
  std::vector<float> kept(rowFloats), scratch(rowFloats), sum(rowFloats);
  int keptRow = -1;
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const int last = down.start[y] + (down.offset[y + 1] - down.offset[y]) - 1;
    for (int i = down.offset[y], s = down.start[y]; i < down.offset[y + 1]; ++i, ++s) {
      std::vector<float>& averaged = s == keptRow ? kept : scratch;
      if (s != keptRow) AverageAcross(picture.Row(s), across, t, scratch.data());
      const float w = down.share[i];
      for (std::size_t k = 0; k < rowFloats; ++k) sum[k] += w * averaged[k];
      if (s == last && s != keptRow) {
        std::swap(kept, scratch);
        keptRow = s;
      }
    }
    std::uint32_t* out = target.Row(y0 + y) + x0;
    for (int x = 0; x < width; ++x)
      out[x] = kBlack | Encode(t, sum[3 * x]) << 16 | Encode(t, sum[3 * x + 1]) << 8 | Encode(t, sum[3 * x + 2]);
  }
}

Picture BlackPicture(int width, int height) { return FilledPicture(width, height, 0x000000); }

}  // namespace

Placement FitPlacement(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Placement p;
  if (std::int64_t{width} * kViewHeight >= std::int64_t{height} * kViewWidth) {
    p.width = kViewWidth;
    p.height = std::max<std::int64_t>(1, RoundedQuotient(std::int64_t{height} * kViewWidth, width));
  } else {
    p.height = kViewHeight;
    p.width = std::max<std::int64_t>(1, RoundedQuotient(std::int64_t{width} * kViewHeight, height));
  }
  p.left = (kViewWidth - p.width) / 2;
  p.top = (kViewHeight - p.height) / 2;
  return p;
}

Placement FillPlacement(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0, kViewWidth, kViewHeight};
  Placement p;
  if (std::int64_t{width} * kViewHeight >= std::int64_t{height} * kViewWidth) {
    p.height = kViewHeight;
    p.width = RoundedQuotient(std::int64_t{width} * kViewHeight, height);
  } else {
    p.width = kViewWidth;
    p.height = RoundedQuotient(std::int64_t{height} * kViewWidth, width);
  }
  return p;
}

Picture ScalePicture(const Picture& picture, int width, int height, ScaleLight light) {
  Picture scaled = BlackPicture(width, height);
  if (picture.width > 0 && picture.height > 0)
    ScaleInto(picture, width, height, 0, 0, width, height, light, scaled, 0, 0);
  return scaled;
}

Picture FitPicture(const Picture& picture, ScaleLight light) {
  Picture framed = BlackPicture(kViewWidth, kViewHeight);
  const Placement p = FitPlacement(picture.width, picture.height);
  if (p.width == 0) return framed;
  const int width = static_cast<int>(p.width), height = static_cast<int>(p.height);
  ScaleInto(picture, width, height, 0, 0, width, height, light, framed, static_cast<int>(p.left),
            static_cast<int>(p.top));
  return framed;
}

Picture FillPicture(const Picture& picture, ScaleLight light) {
  if (picture.width <= 0 || picture.height <= 0) return BlackPicture(kViewWidth, kViewHeight);
  const Placement p = FillPlacement(picture.width, picture.height);
  const int width = static_cast<int>(std::min<std::int64_t>(p.width, kMaxFramedSide));
  const int height = static_cast<int>(std::min<std::int64_t>(p.height, kMaxFramedSide));
  Picture framed = BlackPicture(width, height);
  ScaleInto(picture, p.width, p.height, (p.width - width) / 2, (p.height - height) / 2, width, height, light, framed, 0,
            0);
  return framed;
}

int CentredScrollPosition(int size, int viewSize) { return size > viewSize ? -((size - viewSize) / 2) : 0; }
