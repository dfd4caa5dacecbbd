#pragma once
// A file opened to be read once from its start. Errors raise Failure naming the file.
#include <string>

class InputFile {
 public:
  // Opens path; "-" is standard input. Anything but a regular file is refused ("… is not
  // a regular file"), without waiting for a writer to a named FIFO, except a pipe this
  // process already holds (standard input, /dev/fd/N), which is read as a stream.
  explicit InputFile(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  int Descriptor() const { return descriptor_; }
  // True for a pipe: read as it comes, never seeked, bounded in size.
  bool Stream() const { return stream_; }
  // The path, or "standard input" for "-".
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  int descriptor_ = -1;
  bool stream_ = false;
  bool owned_ = true;
};
