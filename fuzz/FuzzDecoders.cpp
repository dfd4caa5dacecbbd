// Arbitrary bytes into each picture decoder: from memory, and through the file reader as
// ReadPictureFile hands them over, once as a regular file (seeked over) and once as a
// stream (read through, bounded); into the project reader; and, through the same file, into
// the codebook and screen file readers over one workspace. Only Failure may come out;
// anything else (a crash, a sanitizer report, an exception of another type, a picture
// whose pixels do not match its size, a project read that does not write and read back
// the same) is a finding.
//
// Headers of any size up to the 2^28-pixel limit are decoded: the decoders' limits (rows
// taken only as they are decoded, the JPEG scan count and memory limit, the chunks passed
// over unread, the stream bound) keep each input's cost within the picture's memory
// budget, 1088 MB for the largest. So the target runs with limits that budget implies,
// unless told otherwise on the command line: no single allocation of more than 1088 MB
// (libpng's 2 GB for a chunk that declared it would be one), and no more than 1088 MB
// and 512 MB for the sanitizers' shadow and quarantine and the fuzzer's own in all.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSource.h"
#include "Charset.h"
#include "CodebookFiles.h"
#include "Decoders.h"
#include "Failure.h"
#include "PictureLoading.h"
#include "PictureMemory.h"
#include "ProjectFile.h"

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

constexpr std::uint64_t kLargestBudgetMb = MemoryBudget(kMaxPicturePixels) >> 20;
constexpr std::uint64_t kBesideBudgetMb = 512;

// The command line, with the limits added where it does not set them; kept for the run.
std::vector<std::string> arguments;
std::vector<char*> pointers;

bool Sets(int argc, char** argv, const std::string& flag) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind(flag + "=", 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  arguments.assign(*argv, *argv + *argc);
  if (!Sets(*argc, *argv, "-malloc_limit_mb"))
    arguments.insert(arguments.begin() + 1, "-malloc_limit_mb=" + std::to_string(kLargestBudgetMb));
  if (!Sets(*argc, *argv, "-rss_limit_mb"))
    arguments.insert(arguments.begin() + 1, "-rss_limit_mb=" + std::to_string(kLargestBudgetMb + kBesideBudgetMb));
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
  return 0;
}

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
  std::optional<Project> project;
  try {
    project = ReadProject(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const Failure&) {}
  if (project) {
    const std::string written = WriteProject(*project);
    if (WriteProject(ReadProject(written, "fuzz")) != written) __builtin_trap();
  }
  const int fd = MemoryFile(data, size);
  if (fd < 0) return 0;
  for (const bool stream : {false, true}) {
    ::lseek(fd, 0, SEEK_SET);
    Check([&] {
      ByteSource source(fd, stream, "fuzz");
      return ReadPictureSource(source);
    });
  }
  // The raw files, read by name as the programs read them; the workspace is kept between
  // inputs, as the programs keep theirs between files.
  static Workspace ws;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    ReadCodebookFile(ws, path);
    // Every 2048 bytes are a character set: written again, the file's start comes back.
    EncodeCharset(ws);
    if (!std::equal(ws.CharsetImage, ws.CharsetImage + kCharsetBytes, data)) __builtin_trap();
  } catch (const Failure&) {}
  try {
    const int stray = ReadScreenFile(ws, static_cast<int>(size % kScreens), path);
    if (stray < 0 || stray > kCellsPerScreen) __builtin_trap();
  } catch (const Failure&) {}
  ::close(fd);
  return 0;
}
