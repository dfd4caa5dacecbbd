#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Failure.h"

namespace {

// An anonymous pipe shows in /proc as "pipe:[inode]"; a named FIFO shows its path.
bool IsAnonymousPipe(int descriptor) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char target[64] = {};
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length > 5 && std::strncmp(target, "pipe:", 5) == 0;
}

}  // namespace

InputFile::InputFile(const std::string& path) : name_(path) {
  if (path == "-") {
    name_ = "standard input";
    descriptor_ = STDIN_FILENO;
    owned_ = false;
    stream_ = true;
    return;
  }
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) throw Failure("Cannot read " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) {
    const int error = errno;
    ::close(descriptor_);
    throw Failure("Cannot read " + path + ": " + std::strerror(error));
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(descriptor_);
    throw Failure("Cannot read " + path + ": " + std::strerror(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    stream_ = S_ISFIFO(info.st_mode) && IsAnonymousPipe(descriptor_);
    if (!stream_) {
      ::close(descriptor_);
      throw Failure(path + " is not a regular file");
    }
  }
  // Reads wait for data again, as a pipe's reader must.
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
}

InputFile::~InputFile() {
  if (owned_) ::close(descriptor_);
}
