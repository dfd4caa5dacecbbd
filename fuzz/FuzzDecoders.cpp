// Arbitrary bytes into each picture decoder, in memory, as ReadPictureFile would hand
// them over. Only Failure may come out; anything else (a crash, a sanitizer report, an
// exception of another type) is a finding.
//
// A header that declares a picture the decoders accept but that is larger than 2^22
// pixels is passed over: decoding one is correct and only slow, and would crowd out
// everything else. Larger than 2^28 is refused by the decoders at once, so those are kept.
#include <cstddef>
#include <cstdint>

#include "Decoders.h"
#include "Failure.h"

namespace {

constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 22;

std::uint32_t Big16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t Big32(const std::uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
std::uint32_t Little16(const std::uint8_t* p) { return p[0] | std::uint32_t{p[1]} << 8; }
std::uint32_t Little32(const std::uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }

std::uint64_t Magnitude(std::uint32_t v) {
  const auto s = static_cast<std::int32_t>(v);
  return s < 0 ? std::uint64_t{0} - static_cast<std::int64_t>(s) : std::uint64_t{v};
}

// Pixels the header declares, or 0 when it cannot be told cheaply.
std::uint64_t DeclaredPixels(const std::uint8_t* data, std::size_t size) {
  if (size >= 24 && data[0] == 0x89 && data[1] == 'P') return std::uint64_t{Big32(data + 16)} * Big32(data + 20);
  if (size >= 26 && data[0] == 'B') {
    if (Little32(data + 14) == 12) return std::uint64_t{Little16(data + 18)} * Little16(data + 20);
    return Magnitude(Little32(data + 18)) * Magnitude(Little32(data + 22));
  }
  // JPEG: walk the segments to the frame header.
  std::uint64_t largest = 0;
  for (std::size_t i = 2; i + 9 < size;) {
    if (data[i] != 0xFF) {
      ++i;
      continue;
    }
    const std::uint8_t marker = data[i + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      const std::uint64_t pixels = std::uint64_t{Big16(data + i + 5)} * Big16(data + i + 7);
      if (pixels > largest) largest = pixels;
    }
    if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      i += 2;
      continue;
    }
    i += 2 + Big16(data + i + 2);
  }
  return largest;
}

template <typename Decoder>
void Feed(Decoder decode, const std::uint8_t* data, std::size_t size) {
  try {
    const Picture picture = decode(data, size);
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) __builtin_trap();
  } catch (const Failure&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t pixels = DeclaredPixels(data, size);
  if (pixels > kFuzzPixels && pixels <= kMaxPicturePixels) return -1;  // not added to the corpus
  Feed(DecodeJpeg, data, size);
  Feed(ReadBmp, data, size);
  Feed(ReadPng, data, size);
  return 0;
}
