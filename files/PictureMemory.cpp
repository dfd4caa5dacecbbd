#include "PictureMemory.h"

#include <sys/mman.h>

#include <cstdint>

void SizePicture(Picture& picture, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  picture.width = width;
  picture.height = height;
  picture.pixels.clear();
  picture.pixels.reserve(count);  // taken, not yet touched
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(picture.pixels.data());
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
#endif
  picture.pixels.assign(count, 0xFF000000u);
}
