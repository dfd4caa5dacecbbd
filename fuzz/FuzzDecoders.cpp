// Arbitrary bytes into each picture decoder: from memory, and through the file reader as
// ReadPictureFile hands them over, once as a regular file (seeked over) and once as a
// stream (read through, bounded). Only Failure may come out; anything else (a crash, a
// sanitizer report, an exception of another type, a picture whose pixels do not match its
// size) is a finding.
//
// Headers of any size up to the 2^28-pixel limit are decoded: the decoders' limits (rows
// taken only as they are decoded, the JPEG scan count and memory limit, the stream bound)
// keep each input's cost within the picture's memory budget. Run with -rss_limit_mb=3072:
// a progressive JPEG may hold its coefficients and its picture at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "ByteSource.h"
#include "Decoders.h"
#include "Failure.h"
#include "PictureLoading.h"

namespace {

template <typename Decode>
void Check(Decode decode) {
  try {
    const Picture picture = decode();
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) __builtin_trap();
  } catch (const Failure&) {}
}

// The bytes in an unnamed file in memory, at its start; -1 when the system refuses one.
int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check([&] { return DecodeJpeg(data, size); });
  Check([&] { return ReadBmp(data, size); });
  Check([&] { return ReadPng(data, size); });
  Check([&] {
    ByteSource source(data, size, "");
    ReadGifFrames(source, kMaxGifFrames, [&](Picture& frame) {
      if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) __builtin_trap();
      return true;
    });
    return Picture{};
  });
  const int fd = MemoryFile(data, size);
  if (fd < 0) return 0;
  for (const bool stream : {false, true}) {
    ::lseek(fd, 0, SEEK_SET);
    Check([&] {
      ByteSource source(fd, stream, "fuzz");
      return ReadPictureSource(source);
    });
  }
  ::close(fd);
  return 0;
}
