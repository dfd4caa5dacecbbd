#pragma once
// Bounded reads for the file commands (saves: SafeSave.h). Errors raise Failure
// naming the file and the system's reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Up to limit bytes from the start of the file (fewer when the file is shorter); the
// rest is never read. Opened as InputFile: "-" is standard input, and anything but a
// regular file or a pipe already open is refused.
std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t limit);
