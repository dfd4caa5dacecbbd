#include "ByteSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Failure.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

std::uint64_t Unbounded() { return ~std::uint64_t{0}; }

// The read buffer; want of memory for it is said as want of memory for the picture is.
std::unique_ptr<std::uint8_t[]> NewBuffer(const std::string& name) {
  try {
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kBufferSize]);
  } catch (const std::bad_alloc&) {
    throw Failure("Not enough memory to open " + name);
  }
}

}  // namespace

ByteSource::ByteSource(const std::uint8_t* data, std::size_t size, std::string name)
    : name_(std::move(name)), inMemory_(true), memory_(data), memorySize_(size), bound_(Unbounded()) {}

ByteSource::ByteSource(int descriptor, bool stream, std::string name)
    : name_(std::move(name)),
      descriptor_(descriptor),
      stream_(stream),
      buffer_(NewBuffer(name_)),
      bound_(stream ? kMaxStreamBytes : Unbounded()) {
  struct stat info {};
  if (!stream && ::fstat(descriptor, &info) == 0) fileSize_ = static_cast<std::uint64_t>(info.st_size);
}

void ByteSource::Bound(std::uint64_t bytes) {
  if (stream_) bound_ = std::min(bound_, bytes);
}

std::string ByteSource::Problem() const {
  const std::string who = name_.empty() ? std::string("the file") : name_;
  if (error_ != 0) return "Cannot read " + who + ": " + std::strerror(error_);
  if (past_) {
    return who + ": more than " + std::to_string(bound_) +
           " bytes; a stream may hold at most 4 bytes a pixel of its picture plus 64 MB";
  }
  return "";
}

// Reads into to until n bytes or the end of the file, the bound or a failure.
std::size_t ByteSource::ReadFromFile(std::uint8_t* to, std::size_t n) {
  if (error_ != 0 || past_) return 0;
  if (taken_ >= bound_) {
    // At the bound: one byte more tells a stream that ends there from one that goes on.
    std::uint8_t probe = 0;
    ssize_t got;
    do got = ::read(descriptor_, &probe, 1);
    while (got < 0 && errno == EINTR);
    if (got < 0) error_ = errno;
    if (got > 0) past_ = true;
    return 0;
  }
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, bound_ - taken_));
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(descriptor_, to + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (stream_) break;  // a pipe hands over what it has; the caller asks again if it needs more
  }
  taken_ += done;
  return done;
}

// Makes at least want unread bytes (at most the buffer's size) stand in the buffer, unless
// the data ends first; returns how many stand there.
std::size_t ByteSource::Fill(std::size_t want) {
  if (end_ - begin_ >= want) return end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < want) {
    const std::size_t got = ReadFromFile(buffer_.get() + end_, kBufferSize - end_);
    if (got == 0) break;
    end_ += got;
  }
  return end_;
}

std::span<const std::uint8_t> ByteSource::Peek(std::size_t n) {
  if (inMemory_) return {memory_, std::min(n, memorySize_)};
  const std::size_t have = Fill(std::min(n, kBufferSize));  // may move the unread bytes to the front
  return {buffer_.get() + begin_, std::min(n, have)};
}

std::span<const std::uint8_t> ByteSource::Next(std::size_t max) {
  std::span<const std::uint8_t> next;
  if (inMemory_) {
    const std::size_t at = static_cast<std::size_t>(position_);
    next = {memory_ + at, std::min(max, memorySize_ - at)};
  } else {
    const std::size_t have = Fill(1);  // may move the unread bytes to the front
    next = {buffer_.get() + begin_, std::min(max, have)};
    begin_ += next.size();
  }
  position_ += next.size();
  return next;
}

std::size_t ByteSource::Read(std::uint8_t* to, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // Large reads go straight into the caller's memory once the buffer is empty.
    if (!inMemory_ && begin_ == end_ && n - done >= kBufferSize) {
      const std::size_t got = ReadFromFile(to + done, n - done);
      if (got == 0) break;
      done += got;
      position_ += got;
      continue;
    }
    const std::span<const std::uint8_t> next = Next(n - done);
    if (next.empty()) break;
    std::memcpy(to + done, next.data(), next.size());
    done += next.size();
  }
  return done;
}

bool ByteSource::Skip(std::uint64_t n) {
  if (inMemory_) {
    const std::uint64_t left = memorySize_ - position_;
    position_ += std::min(n, left);
    return n <= left;
  }
  const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
  begin_ += buffered;
  position_ += buffered;
  n -= buffered;
  if (n == 0) return true;
  if (!stream_) {
    // A regular file is seeked over, to its end at most.
    const std::uint64_t left = fileSize_ > taken_ ? fileSize_ - taken_ : 0;
    const std::uint64_t step = std::min(n, left);
    if (::lseek(descriptor_, static_cast<off_t>(step), SEEK_CUR) < 0) {
      error_ = errno;
      return false;
    }
    taken_ += step;
    position_ += step;
    return step == n;
  }
  while (n > 0) {
    const std::span<const std::uint8_t> next = Next(static_cast<std::size_t>(std::min<std::uint64_t>(n, kBufferSize)));
    if (next.empty()) return false;
    n -= next.size();
  }
  return true;
}
