/*
 * Takes a decoded picture's pixel memory in two steps and words the messages for pictures that do
 * not fit. ReservePicture sets the dimensions and reserves the whole buffer, then GrowPicture adds
 * rows inside that reserve, so it must come second. CheckPictureSize belongs before both, since
 * ReservePicture does not check the limit itself.
 */
#include "PictureMemory.h"

#include <sys/mman.h>

#include <new>

#include "Failure.h"

namespace {

std::string Who(const std::string& name) { return name.empty() ? std::string("the picture") : name; }

}  // namespace

std::string Named(const std::string& name, const std::string& reason) {
  return name.empty() ? reason : name + ": " + reason;
}

std::string PictureDimensions(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " \u00D7 " + std::to_string(height) + " pixels";
}

void CheckPictureSize(const std::string& name, std::uint64_t width, std::uint64_t height) {
  if (width * height <= kMaxPicturePixels) return;  // each below 2^32, so the product fits
  throw Failure((name.empty() ? std::string("The picture") : name) + " is too large: " +
                PictureDimensions(width, height) + "; at most " + std::to_string(kMaxPicturePixels));
}

std::string NotEnoughMemory(const std::string& name, std::uint64_t width, std::uint64_t height) {
  return "Not enough memory to open " + Who(name) + " (" + PictureDimensions(width, height) + ")";
}

void ReservePicture(Picture& picture, int width, int height, const std::string& name) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  picture.width = width;
  picture.height = height;
  // Without old pixels, reserve has nothing to copy if it must move the buffer.
  picture.pixels.clear();
  try {
    picture.pixels.reserve(count);  // taken, not yet touched
  } catch (const std::bad_alloc&) {
    throw Failure(NotEnoughMemory(name, width, height));
  }
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(picture.pixels.data());
  const std::uintptr_t end = begin + count * sizeof(std::uint32_t);
  // Only 2 MB blocks lying wholly inside the buffer are advised, so the start is rounded up and
  // the end down. A buffer from 0x250000 to 0x9F0000 gives 0x400000 to 0x800000, two blocks; a
  // small one may give none.
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = end & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
#endif
}

void GrowPicture(Picture& picture, int rows) {
  const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(picture.width);
  // Rows that exist already keep their pixels, and a smaller count changes nothing.
  if (size > picture.pixels.size()) picture.pixels.resize(size, 0xFF000000u);  // within the reserve: no allocation
}

void SizePicture(Picture& picture, int width, int height, const std::string& name) {
  ReservePicture(picture, width, height, name);
  GrowPicture(picture, height);
}
