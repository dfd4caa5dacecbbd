#include "FileAccess.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Failure.h"
#include "InputFile.h"

namespace {

[[noreturn]] void Fail(const char* verb, const std::string& path, int error) {
  throw Failure(std::string("Cannot ") + verb + " " + path + ": " + std::strerror(error));
}

// Reads until size bytes or the end of the file; returns how many were read.
std::size_t ReadFully(int fd, const std::string& path, std::uint8_t* to, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, to + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", path, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t limit) {
  const InputFile file(path);
  // Memory is taken as the bytes come, so a generous limit costs a short file nothing.
  std::vector<std::uint8_t> bytes;
  std::size_t done = 0;
  while (done < limit) {
    bytes.resize(std::min(limit, std::max<std::size_t>(2 * done, 65536)));
    done += ReadFully(file.Descriptor(), file.Name(), bytes.data() + done, bytes.size() - done);
    if (done < bytes.size()) break;  // the end of the file
  }
  bytes.resize(done);
  return bytes;
}
