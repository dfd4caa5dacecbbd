#include "FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Failure.h"
#include "InputFile.h"

namespace {

[[noreturn]] void Fail(const char* verb, const std::string& path, int error) {
  throw Failure(std::string("Cannot ") + verb + " " + path + ": " + std::strerror(error));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close can be reported.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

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
  std::vector<std::uint8_t> bytes(limit);
  bytes.resize(ReadFully(file.Descriptor(), file.Name(), bytes.data(), limit));
  return bytes;
}

void ReplaceFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 99)) Fail("write", path, errno);
  }
  Descriptor file(fd);
  int error = 0;
  std::size_t done = 0;
  while (done < size && error == 0) {
    const ssize_t n = ::write(file.get(), data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else if (n == 0)
      error = EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (file.Close() != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    Fail("write", path, error);
  }
}
