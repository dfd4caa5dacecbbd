#pragma once
// The bytes of one picture file as its decoder asks for them, read once from the start:
// from an open file (a regular file, whose unread parts are passed over by seeking, or a
// stream such as a pipe, which is read to pass over and is refused beyond a bound) or
// from memory. Small reads go through a 64 KB buffer. Nothing here throws once made, so
// the decoders may call it from the libraries' C frames; after a short read, Problem()
// says whether the data simply ended.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class ByteSource {
 public:
  // Bytes in memory, which must outlive the source; name is used in messages ("" for none).
  ByteSource(const std::uint8_t* data, std::size_t size, std::string name);
  // An open descriptor at its start, not closed here. A stream is never seeked. Raises
  // Failure "Not enough memory to open NAME" when the buffer cannot be had.
  ByteSource(int descriptor, bool stream, std::string name);
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  const std::string& Name() const { return name_; }
  bool Stream() const { return stream_; }
  // Bytes consumed so far.
  std::uint64_t Position() const { return position_; }

  // The first n bytes (n at most 64 KB), not consumed; fewer only when the data is shorter.
  std::span<const std::uint8_t> Peek(std::size_t n);
  // The next bytes, at most max and at least 1, consumed; empty at the end of the data.
  std::span<const std::uint8_t> Next(std::size_t max);
  // Up to n bytes into to; fewer only at the end of the data.
  std::size_t Read(std::uint8_t* to, std::size_t n);
  // Passes over n bytes; false when the data ends first.
  bool Skip(std::uint64_t n);
  // A stream is refused past this many bytes from its start (0..: kept only if smaller
  // than the bound in force); files and memory are not bounded.
  void Bound(std::uint64_t bytes);
  // Why the data ended early: "" when it just ended, otherwise the reason in words,
  // naming the file ("standard input: more than 1140850688 bytes; …").
  std::string Problem() const;

 private:
  std::size_t Fill(std::size_t want);
  std::size_t ReadFromFile(std::uint8_t* to, std::size_t n);

  std::string name_;
  bool inMemory_ = false;
  const std::uint8_t* memory_ = nullptr;
  std::size_t memorySize_ = 0;
  int descriptor_ = -1;
  bool stream_ = false;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t begin_ = 0;  // unconsumed bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;  // consumed
  std::uint64_t taken_ = 0;     // read from the descriptor, or seeked over
  std::uint64_t fileSize_ = 0;  // of a regular file, when it was opened
  std::uint64_t bound_;
  int error_ = 0;      // errno of a failed read
  bool past_ = false;  // a stream went on past its bound
};

// The most a stream may hold before its picture's header bounds it further: the memory
// budget of the largest picture (4 bytes a pixel for 2^28 pixels, plus 64 MB).
constexpr std::uint64_t kMaxStreamBytes = (std::uint64_t{4} << 28) + (std::uint64_t{64} << 20);
